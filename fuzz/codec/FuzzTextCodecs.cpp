// Text from files and peers: the 16-bit Base64 variant, the UTF-8/UTF-16 conversions, and XML read in
// whatever encoding it declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/TextCodec.h"
#include "codec/WideBase64.h"
#include "codec/XmlText.h"
#include "text/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::u16string wide = qel::WideBase64Decode(text);
  if (qel::WideBase64Decode(qel::WideBase64Encode(wide)) != wide) std::abort();

  // The packet form of a text is valid UTF-8, so converting it there and back changes nothing.
  const std::string packetText = qel::ToUTF8Text(text);
  if (qel::Utf16ToUtf8(qel::Utf8ToUtf16(packetText)) != packetText) std::abort();
  if (qel::ToUTF8Text(packetText) != packetText) std::abort();

  // The same bytes read as UTF-16 code units.
  std::u16string asUnits;
  for (size_t i = 0; i + 1 < size; i += 2)
    asUnits.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  const std::string utf8 = qel::ToUTF8Text(asUnits);
  if (qel::ToUTF8Text(utf8) != utf8) std::abort();

  const std::string valid = qel::ToValidUtf8(text);
  if (!qel::IsValidUtf8(valid) || (qel::IsValidUtf8(text) && valid != text)) std::abort();

  // The same bytes as UTF-16 in either byte order; valid text survives the trip through UTF-16 bytes.
  for (const auto order : {qel::TByteOrder::boLittleEndian, qel::TByteOrder::boBigEndian}) {
    for (const auto odd : {qel::TOddByte::obDrop, qel::TOddByte::obReplace})
      if (!qel::IsValidUtf8(qel::Utf16BytesToUtf8(text, order, odd))) std::abort();
    if (qel::Utf16BytesToUtf8(qel::Utf8ToUtf16Bytes(valid, order), order, qel::TOddByte::obReplace) != valid)
      std::abort();
  }

  // Whatever the bytes and their declared encoding, every name and value read is well-formed UTF-8.
  pugi::xml_document doc;
  try {
    qel::ParseXmlPacket(text, doc, false);
  } catch (const qel::EXmlError&) {
    return 0;
  }
  struct TCheck : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
      if (!qel::IsValidUtf8(node.name()) || !qel::IsValidUtf8(node.value())) std::abort();
      for (const auto& a : node.attributes())
        if (!qel::IsValidUtf8(a.name()) || !qel::IsValidUtf8(a.value())) std::abort();
      return true;
    }
  } check;
  doc.traverse(check);
  return 0;
}
