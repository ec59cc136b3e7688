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

namespace {

// Reads an object that must be of type T (its stream type id `id`): any other id fails the
// stream before an object is built, and a T whose load failed is not handed out.
template <class T>
T* GetOnly(ui::TStream& s, uint16_t id) {
    const uint16_t type = s.ReadWord();
    if (s.Status != ui::stOk) return nullptr;
    if (type != id) {
        s.Error(ui::stGetError, type);
        return nullptr;
    }
    auto* object = new T(s);
    if (s.Status != ui::stOk) {
        delete object;
        return nullptr;
    }
    return object;
}

} // namespace

// Only program lines belong in a program; anything else (another registered type, nil)
// marks a damaged or foreign file.
void* TRecCollection::GetItem(ui::TStream& s) { return GetOnly<TRecObj>(s, otRecObj); }

void TRecCollection::Error(int code, int info) {
    if (code == ui::coOverflow) {
        MeldeBox(ui::TRect(1, 1, 40, 9), "Fehler"_cp, "\x03Zu wenig Speicher vorhanden."_cp);
    }
    // Index errors: the access is simply not made.
}

// Only the program's own type is read: a file that starts with any other registered type
// is refused before an object of it is built.
PRecCollection GetRecCollection(ui::TStream& s) { return GetOnly<TRecCollection>(s, otRecCollection); }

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
