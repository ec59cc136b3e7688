#include "shared/Records.h"

#include "text/Cp437.h"
#include "shared/MessageBoxes.h"

PRecCollection RecCollection = nullptr;
TTabelleRec TabelleRec{};
TRecord MyRecord{};
PRecObj TempRec = nullptr;

const tv::TStreamRec RRecCollection = tv::StreamRecOf<TRecCollection>(otRecCollection);
const tv::TStreamRec RRecObj = tv::StreamRecOf<TRecObj>(otRecObj);

TRecObj::TRecObj(tv::TStream& s) {
    s.Read(&TransferRecord, sizeof TransferRecord);
    for (const auto& m : TransferRecord.M)
        if (m.Len > sizeof m.Ch) {
            s.Error(tv::stReadError, 0);
            TransferRecord = TRecord{};
            return;
        }
}

void TRecObj::Store(tv::TStream& s) const { s.Write(&TransferRecord, sizeof TransferRecord); }

TRecCollection::TRecCollection(tv::TStream& s) : tv::TCollection(s, DeferItems{}) {
    // The base has read Count, Limit and Delta and refused impossible counts.
    LoadItems(s);
    if (s.Status != tv::stOk) FreeAll(); // nothing of a damaged program is kept
}

void* TRecCollection::GetItem(tv::TStream& s) {
    // Only program lines belong in a program; anything else (another registered type,
    // nil) marks a damaged or foreign file.
    uint16_t type = s.ReadWord();
    if (s.Status != tv::stOk) return nullptr;
    if (type != otRecObj) {
        s.Error(tv::stGetError, type);
        return nullptr;
    }
    auto* line = new TRecObj(s);
    if (s.Status != tv::stOk) {
        delete line;
        return nullptr;
    }
    return line;
}

void TRecCollection::Error(int code, int info) {
    if (code == tv::coOverflow) {
        MeldeBox(tv::TRect(1, 1, 40, 9), "Fehler"_cp, "\x03Zu wenig Speicher vorhanden."_cp);
    }
    // Index errors: the access is simply not made.
}

PRecCollection GetRecCollection(tv::TStream& s) {
    tv::TStreamable* obj = s.Get();
    auto* prg = dynamic_cast<PRecCollection>(obj);
    if (obj != nullptr && (prg == nullptr || s.Status != tv::stOk)) {
        obj->Free();
        prg = nullptr;
    }
    if (prg == nullptr && s.Status == tv::stOk) s.Error(tv::stGetError, 0);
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
