// Data packets: the XML form of one table. The writer, the packed form of large values and whole packets,
// and the source interface through which any table with named, typed columns can be written.
#pragma once

#include <string>
#include <string_view>

#include "packets/FieldDef.h"
#include "packets/FieldValue.h"

namespace qel {

class TMemData;

// A table the writer can read without copying it: named, typed columns and a forward row scan.
class TPacketSource {
 public:
  virtual ~TPacketSource() = default;
  // Columns to consider, in order (no hidden columns).
  virtual int FieldCount() const = 0;
  virtual const TFieldDef& Field(int index) const = 0;
  // Positions on the first row; false when there is none.
  virtual bool First() = 0;
  // Advances to the next row; false past the last one.
  virtual bool Next() = 0;
  // Value of a column in the current row; the view stays valid until the next First or Next. Blob kinds
  // give their bytes (UTF-16LE for wide memo).
  virtual TValueView Value(int index) const = 0;
  // Display updates of bound views are suspended around the scan.
  virtual void DisableControls() {}
  virtual void EnableControls() {}
};

// Every value comes back from the packet as it was. Where a column's own description would not give it
// back, that packet describes the column otherwise: a column holding a text XML cannot carry (a NUL,
// another control but TAB, LF and CR, bytes that are no UTF-8 of an XML character) as a memo ("bin.hex"
// "Text", packed), an integer column holding a value its token does not read back (an unsigned 16-bit
// value above 32767) as "i4" or "i8". A blob value whose unpacked form would not come back is packed
// whatever AutoBlobPack says. The 8-bit integers are written as "i1" and "ui1".

// Writes the packet of a foreign table: blob values packed when AutoBlobPack, the whole packet packed when
// PackOut. The source is scanned again when a column has to be described otherwise. Throws
// EDataPacketError for a described column whose name is no XML name; exceptions of the source propagate.
std::string WriteDataPacket(TPacketSource& table, bool AutoBlobPack, bool PackOut);

// As WriteDataPacket (not packed), the DATAPACKET element alone laid out depth levels deep, as
// WriteTableRowsElement lays it out. Throws as WriteDataPacket does.
std::string WriteDataPacketElement(TPacketSource& table, bool AutoBlobPack, int depth);

// Writes the packet of an in-memory table, which ends on its first row (a pending row is posted or
// cancelled first, as any cursor move does, so a row posted that way is in a delta too). bDelta (only for
// TMemDataWithXML) writes the rows with a change-log entry, then one row per deleted entry. Throws
// EDatabaseError on a closed table and EDataPacketError for a column whose name is no XML name.
std::string WriteDataPacket(TMemData& table, bool AutoBlobPack, bool PackOut, bool bDelta = false);

// Writes the packet of every row of an in-memory table without touching the table: no cursor move, no
// listener notification, a row being edited written as the grid shows it. So a worker may write a table that
// a grid shows, while the UI thread keeps it unchanged. Throws EDatabaseError on a closed table and
// EDataPacketError for a column whose name is no XML name.
std::string WriteTableRows(const TMemData& table, bool AutoBlobPack, bool PackOut);

// As WriteTableRows (not packed), the DATAPACKET element alone as it stands depth levels below the root of an
// enclosing packet that WriteXmlPacket (codec/XmlText.h) writes: no byte-order mark and no declaration, each
// element's line opened by CR LF and depth more TABs than in a whole packet (values keep their own CR LF).
// The text is byte for byte what parsing the whole packet and writing its element there would give, without
// either step. A negative depth counts as 0. Throws as WriteTableRows does.
std::string WriteTableRowsElement(const TMemData& table, bool AutoBlobPack, int depth);

// Packed text of bytes: marker, zlib stream, Base64 with CR LF before positions 80, 162, ...; text that is
// packed already comes back unchanged. Never fails.
std::string PackBlob(std::string_view bytes);

// Fills target with the bytes of a packed text and returns whether there are any; a text that is not
// packed is copied unchanged and gives false. Throws EZlibError when a packed text's stream is damaged.
bool UnpackBlob(std::string_view text, std::string& target);

// As UnpackBlob, but a text that is not packed gives its UTF-16LE code units and true when not empty.
bool UnpackWideBlob(std::string_view text, std::string& target);

}  // namespace qel
