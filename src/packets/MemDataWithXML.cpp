#include "packets/MemDataWithXML.h"

#include <filesystem>
#include <fstream>

#include "fileio/FileReplacement.h"
#include "packets/DataPacket.h"
#include "packets/Errors.h"
#include "packets/FieldValue.h"

namespace qel {

namespace {

// Every byte of the stream from its start (from where it stands when it cannot seek), read in large blocks.
std::string ReadWholeStream(std::istream& stream) {
  stream.clear();
  std::string bytes;
  stream.seekg(0, std::ios::end);
  const std::streampos end = stream.tellg();
  stream.seekg(0, std::ios::beg);
  if (!stream) {
    stream.clear();
  } else if (end > 0) {
    bytes.reserve(static_cast<std::size_t>(end));
  }
  char block[1 << 16];
  while (stream.read(block, sizeof block) || stream.gcount() > 0)
    bytes.append(block, static_cast<std::size_t>(stream.gcount()));
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TDelta

void TDelta::Clear() {
  FItems.clear();
  FCounts.clear();
}

void TDelta::CheckIndex(int i) const {
  if (i < 0 || i >= Count()) throw EDatabaseError("List index out of bounds (" + std::to_string(i) + ")");
}

void TDelta::Delete(int i) {
  CheckIndex(i);
  const auto it = FItems.begin() + i;
  if (--FCounts[it->FRecID] == 0) FCounts.erase(it->FRecID);
  FItems.erase(it);
}

int TDelta::Find(int32_t ARecID) const {
  const auto c = FCounts.find(ARecID);
  if (c == FCounts.end()) return -1;
  if (c->second == 1) {
    // The only entry of a row is most often a recent one: search from the end.
    for (int i = Count() - 1; i >= 0; --i)
      if (FItems[static_cast<std::size_t>(i)].FRecID == ARecID) return i;
  }
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)].FRecID == ARecID) return i;
  return -1;
}

const TDeltaElement& TDelta::GetItem(int index) const {
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TDelta::Add(TDeltaElement element) {
  ++FCounts[element.FRecID];
  FItems.push_back(std::move(element));
}

void TDelta::SetStatus(int index, TDataMemSetState status) {
  CheckIndex(index);
  FItems[static_cast<std::size_t>(index)].FStatus = status;
}

// ---------------------------------------------------------------------------------------------------------
// TMemDataWithXML

TMemDataWithXML::TMemDataWithXML() = default;

TMemDataWithXML::~TMemDataWithXML() = default;

TDateTime TMemDataWithXML::StrToDtTime(std::string_view dt) {
  return qel::StrToDtTime(dt);
}

bool TMemDataWithXML::CanModify() const {
  return TMemData::CanModify() || bLoadData;
}

void TMemDataWithXML::DoAfterOpen() {
  if (!bLoadData) TMemData::DoAfterOpen();
}

void TMemDataWithXML::DoAfterClose() {
  TMemData::DoAfterClose();
  FDelta.Clear();
}

void TMemDataWithXML::DoBeforeInsert() {
  if (!bLoadData) TMemData::DoBeforeInsert();
}

void TMemDataWithXML::DoOnNewRecord() {
  if (bLoadData) return;
  FDelta.Add(TDeltaElement{dsmInsert, std::string(), RecId()});
  TMemData::DoOnNewRecord();
}

void TMemDataWithXML::DoBeforePost() {
  if (!bLoadData) TMemData::DoBeforePost();
}

void TMemDataWithXML::DoAfterPost() {
  if (bLoadData) return;
  const int i = FDelta.Find(RecId());
  if (i < 0) {
    FDelta.Add(TDeltaElement{dsmEdit, std::string(), RecId()});
  } else if (FDelta.GetItem(i).FStatus == dsmInsert) {
    FDelta.SetStatus(i, dsmEdit);
  }
  TMemData::DoAfterPost();
}

void TMemDataWithXML::DoBeforeCancel() {
  const int32_t recId = RecId();
  const int i = FDelta.Find(recId);
  TMemData::DoBeforeCancel();
  // A user handler may have touched the log meanwhile: only an entry still in place is removed.
  if (i >= 0 && i < FDelta.Count() && FDelta.GetItem(i).FRecID == recId &&
      FDelta.GetItem(i).FStatus == dsmInsert)
    FDelta.Delete(i);
}

void TMemDataWithXML::DoBeforeDelete() {
  if (bLoadData) return;
  const int statusCol = FindField("STATUS");
  const int guidCol = FindField("GUIDSTRING");
  const int32_t recId = RecId();
  const int i = FDelta.Find(recId);
  TMemData::DoBeforeDelete();
  if (i >= 0 && i < FDelta.Count() && FDelta.GetItem(i).FRecID == recId) FDelta.Delete(i);
  if (statusCol >= 0 && guidCol >= 0) {
    std::string guid = AsString(guidCol);
    if (!guid.empty()) FDelta.Add(TDeltaElement{dsmDeleted, std::move(guid), recId});
  }
}

template <typename TRead>
void TMemDataWithXML::Load(const TRead& read) {
  {
    // The failure path runs the handler before the grids hear the reset, the normal one after.
    const TControlsGuard guard(*this);
    Close();
    bLoadData = true;
    try {
      read();
    } catch (...) {
      bLoadData = false;
      try {
        TMemData::DoAfterOpen();
      } catch (...) {
        // The load error is the one the caller needs to see.
      }
      throw;
    }
    bLoadData = false;
  }
  TMemData::DoAfterOpen();
}

void TMemDataWithXML::LoadWith(const std::function<void()>& read) {
  Load(read);
}

void TMemDataWithXML::LoadFromStream(std::istream& stream) {
  const std::string bytes = ReadWholeStream(stream);
  Load([&] { ReadDataPacket(bytes); });
}

void TMemDataWithXML::LoadFromString(std::string_view S) {
  Load([&] { ReadDataPacket(S); });
}

void TMemDataWithXML::LoadFromElement(const pugi::xml_node& dataPacket) {
  Load([&] { ReadDataPacketElement(dataPacket); });
}

void TMemDataWithXML::LoadFromFile(const std::string& fn) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fn, ec)) throw std::runtime_error("Нет файла " + fn);
  try {
    std::ifstream file(fn, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open file \"" + fn + "\"");
    LoadFromStream(file);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

void TMemDataWithXML::SaveToStream(std::ostream& stream, bool bDelta) {
  const std::string packet = WriteDataPacket(*this, true, FPackOut, bDelta);
  stream.write(packet.data(), static_cast<std::streamsize>(packet.size()));
}

void TMemDataWithXML::SaveToFile(const std::string& fn, bool bDelta) {
  if (fn.empty()) return;
  try {
    // The whole packet exists before the file is touched, so a table that cannot be written keeps the old
    // file as it was.
    const std::string packet = WriteDataPacket(*this, true, FPackOut, bDelta);
    ReplaceFileContents(fn, packet);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

void TMemDataWithXML::MergeChangeLog() {
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Post();
  FDelta.Clear();
}

void TMemDataWithXML::ClearData() {
  if (!Active()) return;
  const TControlsGuard guard(*this);
  const bool wasLoading = bLoadData;
  try {
    First();
    bLoadData = true;
    // Deleting row by row while loading runs no hook and records nothing; dropping all rows at once has
    // the same outcome without the quadratic cost.
    InternalClearRows();
    MergeChangeLog();
  } catch (...) {
    bLoadData = wasLoading;
    throw;
  }
  bLoadData = wasLoading;
}

void TMemDataWithXML::ReadDataPacket(std::istream& stream) {
  ReadDataPacket(ReadWholeStream(stream));
}

}  // namespace qel
