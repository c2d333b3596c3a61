#include "listedlines.h"

#include "codepage.h"
#include "recordlayout.h"

#include <array>
#include <cstring>

namespace commandline {
namespace {

using namespace notesfile::layout;

// Where created and title lie in a listed key.
constexpr std::size_t kKeyCreated = kNumSize;
constexpr std::size_t kKeyTitle = kNumSize + kCreatedSize;

// The UTF-8 of each byte of the code page as the field writes it, escapes
// included. Written by hand rather than through QString: decoding, escaping
// and encoding each field through QString took as long for 32767 notes as
// reading them, and a listing is mostly this.
struct Spelling {
  std::array<char, 6> bytes{};
  std::size_t size = 0;
};

class Spellings {
 public:
  explicit Spellings(ListFormat format) {
    for (int byte = 0; byte < 256; ++byte) {
      const char raw = static_cast<char>(byte);
      const QString decoded = notesfile::codepage::decode(&raw, 1);
      const char16_t unit = decoded.at(0).unicode();
      QByteArray spelled = decoded.toUtf8();
      if (format == ListFormat::Tabs) {
        switch (byte) {
          case '\t': spelled = "\\t"; break;
          case '\n': spelled = "\\n"; break;
          case '\r': spelled = "\\r"; break;
          case '\\': spelled = "\\\\"; break;
          case '\0': spelled = "\\0"; break;
          default: break;
        }
      } else if (unit == u'"' || unit == u'\\') {
        spelled = QByteArray("\\") + raw;
      } else if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
        // Control characters as \u escapes, C1 ones too, which JSON allows
        // raw but which many readers take for line breaks or drop.
        spelled = QByteArray("\\u") + QByteArray::number(unit, 16).rightJustified(4, '0');
      }
      Spelling& s = m_table[static_cast<std::size_t>(byte)];
      s.size = static_cast<std::size_t>(spelled.size());
      std::memcpy(s.bytes.data(), spelled.constData(), s.size);
    }
  }

  // A field's bytes without their trailing fill of spaces.
  void append(std::string& out, const char* field, std::size_t width) const {
    while (width > 0 && field[width - 1] == ' ')
      --width;
    for (std::size_t i = 0; i < width; ++i) {
      const Spelling& s = m_table[static_cast<unsigned char>(field[i])];
      if (s.size == 1)
        out.push_back(s.bytes[0]);
      else
        out.append(s.bytes.data(), s.size);
    }
  }

 private:
  std::array<Spelling, 256> m_table;
};

const Spellings& spellings(ListFormat format) {
  static const Spellings tabs(ListFormat::Tabs);
  static const Spellings json(ListFormat::Json);
  return format == ListFormat::Tabs ? tabs : json;
}

template <typename Notes, typename Get>
void write(Output& output, const Notes& notes, ListFormat format, Get get) {
  const Spellings& spelled = spellings(format);
  std::string line;
  if (format == ListFormat::Json)
    output.append('[');
  bool first = true;
  for (const auto& each : notes) {
    const notesfile::ListedNote& note = get(each);
    line.clear();
    if (format == ListFormat::Tabs) {
      line += std::to_string(note.position);
      line.push_back('\t');
      spelled.append(line, note.key.data() + kKeyCreated, kCreatedSize);
      line.push_back('\t');
      spelled.append(line, note.key.data() + kKeyTitle, kTitleSize);
      line.push_back('\n');
    } else {
      line += first ? "\n" : ",\n";
      line += "  {\"position\": " + std::to_string(note.position) + ", \"created\": \"";
      spelled.append(line, note.key.data() + kKeyCreated, kCreatedSize);
      line += "\", \"title\": \"";
      spelled.append(line, note.key.data() + kKeyTitle, kTitleSize);
      line += "\"}";
    }
    first = false;
    output.append(line.data(), line.size());
  }
  if (format == ListFormat::Json)
    output.append(first ? QByteArray("]\n") : QByteArray("\n]\n"));
}

}  // namespace

void writeListed(Output& output, const std::vector<notesfile::ListedNote>& notes, ListFormat format) {
  write(output, notes, format, [](const notesfile::ListedNote& note) -> const notesfile::ListedNote& { return note; });
}

void writeListed(Output& output, const std::vector<const notesfile::ListedNote*>& notes, ListFormat format) {
  write(output, notes, format, [](const notesfile::ListedNote* note) -> const notesfile::ListedNote& { return *note; });
}

}  // namespace commandline
