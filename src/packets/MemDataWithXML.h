// TMemDataWithXML: the in-memory table behind a table page; loads and saves data packets and keeps a change
// log of the rows inserted, changed or deleted since the last load. UI thread only; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "packets/MemData.h"

namespace pugi {
class xml_node;
}

namespace qel {

// State of a change-log entry (numbering as exchanged with other tools).
enum TDataMemSetState : int { dsmInsert = 0, dsmEdit = 1, dsmDeleted = 2, dsmBrowse = 3 };

// One change-log entry: a row by its record id, and for a deleted row its GUID text.
struct TDeltaElement {
  TDataMemSetState FStatus = dsmBrowse;
  std::string FGuid;
  int32_t FRecID = 0;
};

// The change log: entries in the order they were recorded.
class TDelta {
 public:
  // Frees every entry.
  void Clear();
  // Removes entry i; throws EDatabaseError when i is out of range.
  void Delete(int i);
  // Index of the first entry with that record id, or -1.
  int Find(int32_t ARecID) const;
  // Entry number index; throws EDatabaseError when out of range.
  const TDeltaElement& GetItem(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(TDeltaElement element);
  // Changes the state of entry index; throws EDatabaseError when out of range.
  void SetStatus(int index, TDataMemSetState status);

 private:
  void CheckIndex(int i) const;
  std::vector<TDeltaElement> FItems;
  // Entries per record id: answers the common "no entry" and "one entry" cases of Find without a scan.
  std::unordered_map<int32_t, int> FCounts;
};

class TMemDataWithXML : public TMemData {
 public:
  TMemDataWithXML();
  ~TMemDataWithXML() override;

  // Set while a packet is loaded or ClearData empties the table.
  bool IsLoadData() const { return bLoadData; }
  // Number of change-log entries.
  int CountChange() const { return FDelta.Count(); }
  const TDelta& Delta() const { return FDelta; }

  // Reading a packet first drops every column but RecId (default true).
  bool ClearFieldDefs() const { return FClearFieldDefs; }
  void SetClearFieldDefs(bool value) { FClearFieldDefs = value; }
  // SaveToStream writes the packet in packed form (default false).
  bool PackOut() const { return FPackOut; }
  void SetPackOut(bool value) { FPackOut = value; }
  // Reading a packet unpacks blob values (default true).
  bool AutoUnpackBlob() const { return FAutoUnpackBlob; }
  void SetAutoUnpackBlob(bool value) { FAutoUnpackBlob = value; }

  // Closes the table and reads the packet in stream (from its start). Packet errors propagate after the
  // load state is cleared; what was read before the error stays.
  void LoadFromStream(std::istream& stream);
  // As LoadFromStream over the bytes of S.
  void LoadFromString(std::string_view S);
  // As LoadFromString over the text of a DATAPACKET element of a document parsed already (an answer packet's,
  // say), read where it stands: no text in between, so its bytes are neither written nor checked again.
  void LoadFromElement(const pugi::xml_node& dataPacket);
  // Throws std::runtime_error "Нет файла <fn>" when there is no such file; any other error is raised again
  // as std::runtime_error with the same message.
  void LoadFromFile(const std::string& fn);
  // Writes the packet (blobs packed, packed whole when PackOut) at the stream's position; in delta mode
  // only the logged rows and the deleted ones. Throws EDatabaseError on a closed table.
  void SaveToStream(std::ostream& stream, bool bDelta);
  // Nothing for an empty fn; otherwise writes the packet as SaveToStream does into a new file that then
  // replaces fn (keeping its mode, owner and a symbolic link), so a failed save leaves the old file as it
  // was. Errors are raised again as std::runtime_error with the same message.
  void SaveToFile(const std::string& fn, bool bDelta);
  // Posts a pending row (recorded as usual), then empties the change log.
  void MergeChangeLog();
  // Removes every row of an open table without recording anything; the change log ends empty. Nothing on
  // a closed table.
  void ClearData();

  // Fills the table from packet bytes (packed or plain). Throws EDataPacketError with the message of the
  // failure table, EConvertError for a value its column rejects, EDatabaseError for a duplicate or empty
  // column name, EXmlError for text that is not XML (or carries a DTD), EZlibError for a damaged packed
  // packet or value; columns and rows read before the error stay.
  void ReadDataPacket(std::string_view bytes);
  // As above from a DATAPACKET element of a parsed document; EDataPacketError "Mismatch in datapacket." for
  // an empty node or another element.
  void ReadDataPacketElement(const pugi::xml_node& dataPacket);
  // As above over the whole content of stream, read from its start.
  void ReadDataPacket(std::istream& stream);
  // See StrToDtTime in FieldValue.h.
  static TDateTime StrToDtTime(std::string_view dt);

  bool CanModify() const override;

 protected:
  void DoAfterOpen() override;
  void DoAfterClose() override;
  void DoBeforeInsert() override;
  void DoOnNewRecord() override;
  void DoBeforePost() override;
  void DoAfterPost() override;
  void DoBeforeCancel() override;
  void DoBeforeDelete() override;

 private:
  friend class TRowReader;
  friend class TTableFileReader;

  // The load around read, which fills the closed table.
  template <typename TRead>
  void Load(const TRead& read);
  // Load for a reader defined elsewhere.
  void LoadWith(const std::function<void()>& read);
  // The columns a DATAPACKET element describes, made as ReadDataPacketElement makes them (or matched by
  // name), and the ROWDATA element whose rows are to be read, the table then open and empty; an empty node
  // when there are no rows to read. Throws as ReadDataPacketElement does.
  pugi::xml_node ReadPacketHead(const pugi::xml_node& dataPacket);

  bool bLoadData = false;
  TDelta FDelta;
  bool FClearFieldDefs = true;
  bool FPackOut = false;
  bool FAutoUnpackBlob = true;
};

}  // namespace qel
