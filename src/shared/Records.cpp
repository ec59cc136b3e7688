#include "shared/Records.h"

#include "text/Cp437.h"
#include "shared/MessageBoxes.h"

PRecCollection RecCollection = nullptr;
TTabelleRec TabelleRec{};
TRecord MyRecord{};
PRecObj TempRec = nullptr;

const ui::TStreamRec RRecCollection = ui::StreamRecOf<TRecCollection>(otRecCollection);
const ui::TStreamRec RRecObj = ui::StreamRecOf<TRecObj>(otRecObj);

TRecObj::TRecObj(ui::TStream& s) {
    s.Read(&TransferRecord, sizeof TransferRecord);
    for (const auto& m : TransferRecord.M)
        if (m.Len > sizeof m.Ch) {
            s.Error(ui::stReadError, 0);
            TransferRecord = TRecord{};
            return;
        }
}

void TRecObj::Store(ui::TStream& s) const { s.Write(&TransferRecord, sizeof TransferRecord); }

TRecCollection::TRecCollection(ui::TStream& s) : ui::TCollection(s, DeferItems{}) {
    // The base has read Count, Limit and Delta and refused impossible counts.
    LoadItems(s);
    if (s.Status != ui::stOk) FreeAll(); // nothing of a damaged program is kept
}

void* TRecCollection::GetItem(ui::TStream& s) {
    // Only program lines belong in a program; anything else (another registered type,
    // nil) marks a damaged or foreign file.
    uint16_t type = s.ReadWord();
    if (s.Status != ui::stOk) return nullptr;
    if (type != otRecObj) {
        s.Error(ui::stGetError, type);
        return nullptr;
    }
    auto* line = new TRecObj(s);
    if (s.Status != ui::stOk) {
        delete line;
        return nullptr;
    }
    return line;
}

void TRecCollection::Error(int code, int info) {
    if (code == ui::coOverflow) {
        MeldeBox(ui::TRect(1, 1, 40, 9), "Fehler"_cp, "\x03Zu wenig Speicher vorhanden."_cp);
    }
    // Index errors: the access is simply not made.
}

PRecCollection GetRecCollection(ui::TStream& s) {
    // Only the program's own type is read: a file that starts with any other registered
    // type is refused before an object of it is built.
    const uint16_t type = s.ReadWord();
    if (s.Status != ui::stOk) return nullptr;
    if (type != otRecCollection) {
        s.Error(ui::stGetError, type);
        return nullptr;
    }
    auto* prg = new TRecCollection(s);
    if (s.Status != ui::stOk) {
        delete prg;
        return nullptr;
    }
    return prg;
}

PRecCollection GetProgramFile(ui::TStream& s) {
    PRecCollection prg = GetRecCollection(s);
    if (prg != nullptr && (s.Status != ui::stOk || s.GetPos() != s.GetSize())) {
        prg->Free();
        prg = nullptr;
        if (s.Status == ui::stOk) s.Error(ui::stReadError, 0);
    }
    return prg;
}

void NeueZeile(TRecCollection& coll, const TRecord& values, int16_t index) {
    MyRecord = values;
    TempRec = new TRecObj();
    TempRec->TransferRecord = MyRecord;
    int16_t before = coll.Count;
    coll.AtInsert(index, TempRec);
    if (coll.Count == before) { // refused: overflow or a bad index
        delete TempRec;
        TempRec = nullptr;
    }
}

void NeueZeile(const TRecord& values) { NeueZeile(*RecCollection, values, RecCollection->Count); }

void NeueZeile(const TRecord& values, int16_t index) { NeueZeile(*RecCollection, values, index); }
