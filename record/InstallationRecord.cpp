/*
 * Writes installation records as text and reads them back. Both directions work from the same
 * tables of states and line kinds and the same escaping, so a change to one of these changes what
 * is written and what is accepted together. Reading splits the text into lines, takes the nine
 * header lines in order, then parses each target line and checks it against those already read.
 * The format number and the state found in the header decide how the later lines are judged, so
 * the header has to come first. Record IDs are made here too, and the paths built from them.
 */
#include "record/InstallationRecord.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "text/Text.h"
#include "text/Utf8.h"

namespace cg {

namespace {

using namespace std::chrono;

constexpr std::string_view kTitle = "cginstall installation record";
// Doubles as the pattern for formatting and for parsing: letters known to FieldOf are digits, and
// the rest, here "-", "T", ":" and "Z", must appear as they are. Case matters, since "M" is the
// month and "m" the minute.
constexpr std::string_view kWhenLayout = "YYYY-MM-DDThh:mm:ssZ";
constexpr std::string_view kIdStampLayout = "YYYYMMDDThhmmssZ";
constexpr std::size_t kIdCounterDigits = 3;
constexpr int kHeaderLines = 9;
constexpr std::size_t kFirstLines = 4;
// A target's identity the disk did not tell; no identity it tells is this.
constexpr std::string_view kUnknownIdentity = "-";

// Searched by state when writing and by name when reading. The names are part of the file's
// format, so changing one makes existing records unreadable.
constexpr std::array<std::pair<RecordState, std::string_view>, 4> kStateNames = {{
    {RecordState::InProgress, "in progress"},
    {RecordState::Complete, "complete"},
    {RecordState::Undoing, "undoing"},
    {RecordState::Undone, "undone"},
}};

// Each kind with its fields after the kind, tab-separated in this order.
struct KindLayout {
    RecordLine::Kind kind;
    std::string_view name;
    // Size and hash of the target after its path and, from format 2 on, its identity after any
    // kept fields.
    bool content;
    // Three fields: the kept path, then the size and hash of the kept content.
    bool kept;
    bool reason;
};

constexpr std::array<KindLayout, 7> kKinds = {{
    {RecordLine::Kind::Creating, "creating", false, false, false},
    {RecordLine::Kind::Replacing, "replacing", false, true, false},
    {RecordLine::Kind::Created, "created", true, false, false},
    {RecordLine::Kind::Replaced, "replaced", true, true, false},
    {RecordLine::Kind::Identical, "identical", true, false, false},
    {RecordLine::Kind::Failed, "failed", false, false, true},
    {RecordLine::Kind::Folder, "folder", false, false, false},
}};

// Each kind has its row, so the last return is a fallback for a value outside the table. A new
// kind needs a row in kKinds, or it would be written as a "folder" line.
const KindLayout& LayoutOf(RecordLine::Kind kind) {
    for (const KindLayout& layout : kKinds) {
        if (layout.kind == kind) {
            return layout;
        }
    }
    return kKinds.back();
}

bool IsIntent(RecordLine::Kind kind) {
    return kind == RecordLine::Kind::Creating || kind == RecordLine::Kind::Replacing;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The high four bits come first: a tab, 0x09, becomes "%09", and "%" itself, 0x25, becomes "%25".
void AppendEscapedByte(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

// Control characters (tab and line ends among them), "%" and bytes that are no UTF-8
// become "%XX", so that a field is one line without tabs and the file is UTF-8.
std::string Escape(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x20 || byte == 0x7F || byte == '%') {
            AppendEscapedByte(out, byte);
            ++pos;
        } else if (byte < 0x80) {
            out += text[pos++];
        } else {
            const std::size_t start = pos;
            NextUtf8Character(text, pos);
            // A byte from 0x80 up is never a whole UTF-8 character, so an advance of one byte
            // means that no valid sequence starts here. That byte is escaped alone and the scan
            // goes on with the next one.
            if (pos - start == 1) {
                AppendEscapedByte(out, byte);
            } else {
                out.append(text.substr(start, pos - start));
            }
        }
    }
    return out;
}

// Lower case is refused on purpose, since Escape writes upper case digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Only the form Escape gives is taken, so that each text has one way to be written.
std::optional<std::string> Unescape(std::string_view field) {
    std::string text;
    for (std::size_t pos = 0; pos < field.size(); ++pos) {
        if (field[pos] != '%') {
            text += field[pos];
            continue;
        }
        // Both digits must lie inside the field: with "%4" at the end, pos + 2 equals the size and
        // the field is refused.
        if (pos + 2 >= field.size()) {
            return std::nullopt;
        }
        const int high = HexValue(field[pos + 1]);
        const int low = HexValue(field[pos + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        text += static_cast<char>(high * 16 + low);
        pos += 2;
    }
    // Escaping the result again catches escapes that were not needed: "%41" decodes to "A", which
    // Escape leaves as "A", so the field is refused. It also refuses raw control characters and
    // bytes that are not UTF-8.
    if (Escape(text) != field) {
        return std::nullopt;
    }
    return text;
}

// Gives at least one part, even for empty text, so callers may use the first or last part
// unchecked. A separator at the end yields an empty last part. The parts are views into the text
// and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// A path strictly inside the game directory: names between single "\", none of them
// "." or "..", no ":" (a drive or a stream) and no "/" (a second separator).
bool IsRelativePath(std::string_view path) {
    // An empty name covers several cases at once: an empty path, a leading "\" (a rooted or
    // network path), a doubled one and one at the end.
    for (const std::string_view name : Split(path, '\\')) {
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(":/") != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The separator is checked at the folder's length, so a sibling that merely begins with the same
// letters, such as ".cginstall\kept2\a", does not count as inside ".cginstall\kept". The folder
// itself does not count either.
bool StartsWithFolder(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path[folder.size()] == '\\' &&
           EqualsNoCase(path.substr(0, folder.size()), folder);
}

// Targets may not lie in the record folder, in whatever case it is written, so that no target line
// can name a record or a kept copy.
bool IsTargetPath(std::string_view path) {
    return IsRelativePath(path) && !EqualsNoCase(Split(path, '\\')[0], kRecordFolder);
}

bool IsKeptPath(std::string_view path) {
    return IsRelativePath(path) && StartsWithFolder(path, kKeptFolder);
}

std::string SizeText(std::uint64_t size) {
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and its
    // error needs no check.
    std::array<char, 24> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), size).ptr;
    return std::string(digits.data(), end);
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    // Writing the number again and comparing refuses leading zeros, so "007" is no size. Empty
    // text, trailing characters and numbers beyond 64 bits fail in the first two tests.
    if (error != std::errc() || end != text.data() + text.size() || SizeText(size) != text) {
        return std::nullopt;
    }
    return size;
}

// Gives null for a character that stands for itself in the layout. The position in kLetters is the
// index into fields, so both must keep the order of year to second.
int* FieldOf(char letter, std::array<int, 6>& fields) {
    constexpr std::string_view kLetters = "YMDhms";
    const std::size_t at = kLetters.find(letter);
    return at == std::string_view::npos ? nullptr : &fields[at];
}

// The layout's letters Y M D h m s stand for the digits of year to second.
std::string FormatUtc(sys_seconds time, std::string_view layout) {
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const long long second = (time - day).count();
    std::array<int, 6> fields = {static_cast<int>(date.year()),
                                 static_cast<int>(static_cast<unsigned>(date.month())),
                                 static_cast<int>(static_cast<unsigned>(date.day())),
                                 static_cast<int>(second / 3600),
                                 static_cast<int>(second / 60 % 60),
                                 static_cast<int>(second % 60)};
    std::string text(layout);
    // Goes from right to left because each letter takes the lowest digit left in its field, which
    // is then divided away. For 3725 seconds into the day the fields are 1, 2 and 5, and
    // "hh:mm:ss" becomes "01:02:05", with the leading zeros coming from fields already used up.
    for (std::size_t pos = text.size(); pos-- > 0;) {
        if (int* field = FieldOf(layout[pos], fields)) {
            text[pos] = static_cast<char>('0' + *field % 10);
            *field /= 10;
        }
    }
    return text;
}

// The reverse of FormatUtc, left to right, gathering each field's digits. The text must match the
// layout in length and in each fixed character.
std::optional<sys_seconds> ParseUtc(std::string_view text, std::string_view layout) {
    if (text.size() != layout.size()) {
        return std::nullopt;
    }
    std::array<int, 6> fields{};
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (int* field = FieldOf(layout[pos], fields)) {
            if (text[pos] < '0' || text[pos] > '9') {
                return std::nullopt;
            }
            *field = *field * 10 + (text[pos] - '0');
        } else if (text[pos] != layout[pos]) {
            return std::nullopt;
        }
    }
    const year_month_day date{year{fields[0]}, month{static_cast<unsigned>(fields[1])},
                              day{static_cast<unsigned>(fields[2])}};
    // The digits alone would let through a 30 February or an hour 24. A second of 60 is refused as
    // well.
    if (!date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) {
        return std::nullopt;
    }
    return sys_days{date} + hours{fields[3]} + minutes{fields[4]} + seconds{fields[5]};
}

struct IdParts {
    // A view into the ID given to ParseId, so it is valid only as long as that text.
    std::string_view stamp;
    int counter = 0;
};

// Takes an ID only in its exact form: a stamp that is a real time, "-", and three digits. Counter
// 000 is refused because counting starts at 001.
std::optional<IdParts> ParseId(std::string_view id) {
    const std::size_t stampSize = kIdStampLayout.size();
    if (id.size() != stampSize + 1 + kIdCounterDigits || id[stampSize] != '-' ||
        !ParseUtc(id.substr(0, stampSize), kIdStampLayout)) {
        return std::nullopt;
    }
    IdParts parts{id.substr(0, stampSize)};
    for (const char digit : id.substr(stampSize + 1)) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        parts.counter = parts.counter * 10 + (digit - '0');
    }
    if (parts.counter == 0) {
        return std::nullopt;
    }
    return parts;
}

std::string IdOf(std::string_view stamp, int counter) {
    std::string id(stamp);
    id += '-';
    const std::string digits = SizeText(static_cast<std::uint64_t>(counter));
    // The counter must have at most three digits, or this unsigned subtraction would wrap round;
    // NextRecordId checks that before calling. Counter 7 gets two zeros and becomes "007".
    id.append(kIdCounterDigits - digits.size(), '0');
    return id + digits;
}

// Puts a tab before each of its two fields, so the caller adds none. ReadLine expects size and
// hash in this order.
void AppendContent(std::string& out, const Content& content) {
    out += '\t';
    out += SizeText(content.size);
    out += '\t';
    out += content.hash.Hex();
}

// Reads one text once: lines, record and maps build up as members, so a second read needs a new
// Reader. The text must outlive the Reader, while the record handed back owns its strings.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::variant<InstallationRecord, RecordError> Read();
    // Of the first lines alone, where they are a record's.
    std::optional<RecordState> ReadState();

  private:
    RecordError Error(int line, std::string what) const { return RecordError{line, what}; }
    std::optional<std::string_view> Value(int line, std::string_view key) const;
    // Title, format, ID and state: what tells whether a record is in progress.
    std::optional<RecordError> ReadFirstLines();
    std::optional<RecordError> ReadHeader();
    std::optional<RecordError> ReadLine(int line);
    std::optional<RecordError> Check(int line, const RecordLine& read);

    std::string_view text_;
    int format_ = kRecordFormat;
    std::vector<std::string_view> lines_;
    InstallationRecord record_;
    // Of each target (folded): its intent line and its outcome line, by index in lines.
    struct Lines {
        std::optional<std::size_t> intent;
        std::optional<std::size_t> outcome;
    };
    std::map<std::string, Lines> byTarget_;
    // Of each kept path (folded): the target it keeps.
    std::map<std::string, std::string> keptFor_;
};

// Lines are numbered from 1 here, as in the errors, and the caller must have made sure that the
// line exists. The key must be followed by ": "; a value may be empty, and callers refuse that
// where it matters.
std::optional<std::string_view> Reader::Value(int line, std::string_view key) const {
    const std::string_view text = lines_[static_cast<std::size_t>(line - 1)];
    if (text.size() < key.size() + 2 || text.substr(0, key.size()) != key ||
        text.substr(key.size(), 2) != ": ") {
        return std::nullopt;
    }
    return text.substr(key.size() + 2);
}

std::optional<RecordError> Reader::ReadFirstLines() {
    if (lines_.size() < kFirstLines || lines_[0] != kTitle) {
        return Error(1, "not a cginstall installation record");
    }
    const auto format = Value(2, "format");
    const auto number = format ? ParseSize(*format) : std::nullopt;
    if (!number) {
        return Error(2, "no format number");
    }
    // A record of a later format is refused rather than half understood. Older ones are taken,
    // with their differences handled in ReadLine.
    if (*number < 1 || *number > kRecordFormat) {
        return Error(2, "format " + std::string(*format) + " is not one this program reads");
    }
    format_ = static_cast<int>(*number);
    const auto id = Value(3, "id");
    if (!id || !ParseId(*id)) {
        return Error(3, "no ID");
    }
    record_.id = *id;
    const auto state = Value(4, "state");
    const auto named = std::find_if(kStateNames.begin(), kStateNames.end(),
                                    [&](const auto& entry) { return state == entry.second; });
    if (named == kStateNames.end()) {
        return Error(4, "no state");
    }
    record_.state = named->first;
    return std::nullopt;
}

std::optional<RecordError> Reader::ReadHeader() {
    // Has to come before the calls of Value below, which index the lines without a check.
    if (lines_.size() < kHeaderLines) {
        return Error(1, "not a cginstall installation record");
    }
    if (auto error = ReadFirstLines()) {
        return error;
    }
    const auto whenText = Value(5, "when");
    const auto when = whenText ? ParseUtc(*whenText, kWhenLayout) : std::nullopt;
    if (!when) {
        return Error(5, "no time of installation");
    }
    record_.when = *when;
    const auto program = Value(6, "program");
    const auto programText = program ? Unescape(*program) : std::nullopt;
    if (!programText || programText->empty()) {
        return Error(6, "no program");
    }
    record_.program = *programText;
    const auto pack = Value(7, "pack");
    const auto packText = pack ? Unescape(*pack) : std::nullopt;
    if (!packText || packText->empty()) {
        return Error(7, "no pack folder");
    }
    record_.pack = *packText;
    const auto group = Value(8, "group");
    // The group is a single digit from 1 to 9, so "10" and "0" are both refused.
    if (!group || group->size() != 1 || (*group)[0] < '1' || (*group)[0] > '9') {
        return Error(8, "no group number");
    }
    record_.group = (*group)[0] - '0';
    if (!lines_[8].empty()) {
        return Error(9, "no blank line after the header");
    }
    return std::nullopt;
}

std::optional<RecordError> Reader::ReadLine(int line) {
    const std::vector<std::string_view> fields =
        Split(lines_[static_cast<std::size_t>(line - 1)], '\t');
    const auto layout = std::find_if(kKinds.begin(), kKinds.end(), [&](const KindLayout& kind) {
        return kind.name == fields[0];
    });
    if (layout == kKinds.end()) {
        return Error(line, "no kind of target line");
    }
    const bool identity = layout->content && format_ >= 2;
    // Kind and target make two, and the table adds the rest. A "replaced" line has 2 + 2 + 3 + 1 =
    // 8 fields in format 2 and 7 in format 1, while a "creating" line has 2. Since the count must
    // match exactly, the reads through next below stay within the fields.
    const std::size_t expected = 2 + (layout->content ? 2 : 0) + (layout->kept ? 3 : 0) +
                                 (layout->reason ? 1 : 0) + (identity ? 1 : 0);
    if (fields.size() != expected) {
        return Error(line, "not the fields of a " + std::string(layout->name) + " line");
    }
    RecordLine read;
    read.kind = layout->kind;
    std::size_t next = 1;
    const auto target = Unescape(fields[next++]);
    if (!target || !IsTargetPath(*target)) {
        return Error(line, "no target path in the game directory");
    }
    read.target = *target;
    // Moves next past both fields even if the first is bad, and reports whether both could be
    // read.
    const auto content = [&](Content& into) {
        const auto size = ParseSize(fields[next++]);
        const auto hash = ContentHash::FromHex(fields[next++]);
        into = Content{size.value_or(0), hash.value_or(ContentHash{})};
        return size && hash;
    };
    if (layout->content && !content(read.content)) {
        return Error(line, "no size and hash");
    }
    if (layout->kept) {
        const auto kept = Unescape(fields[next++]);
        if (!kept || !IsKeptPath(*kept)) {
            return Error(line, "no kept path in " + std::string(kKeptFolder));
        }
        read.kept = *kept;
        if (!content(read.keptContent)) {
            return Error(line, "no size and hash of the kept content");
        }
    }
    if (identity) {
        const auto told = Unescape(fields[next++]);
        if (!told || told->empty()) {
            return Error(line, "no identity of the target");
        }
        // An unknown identity is empty in memory and "-" in the file, which keeps an empty field
        // an error.
        read.identity = *told == kUnknownIdentity ? "" : *told;
    }
    if (layout->reason) {
        const auto reason = Unescape(fields[next++]);
        if (!reason) {
            return Error(line, "no reason");
        }
        read.reason = *reason;
    }
    // Must come directly before the push: Check notes the index this line is about to get.
    if (auto error = Check(line, read)) {
        return error;
    }
    record_.lines.push_back(read);
    return std::nullopt;
}

// In a finished record each target has one outcome line; in progress, an outcome that
// wrote the target follows the intent line it carried out.
std::optional<RecordError> Reader::Check(int line, const RecordLine& read) {
    using Kind = RecordLine::Kind;
    const bool inProgress = record_.state == RecordState::InProgress;
    if (!inProgress && IsIntent(read.kind)) {
        return Error(line, "an intent line in a finished record");
    }
    // Targets are compared without regard to case, as Windows does with file names, so "Maps\A"
    // and "maps\a" are one target.
    Lines& seen = byTarget_[FoldCase(read.target)];
    // Refuses anything after a target's outcome, and a second intent before it. One intent
    // followed by one outcome is what remains.
    if (seen.outcome || (IsIntent(read.kind) && seen.intent)) {
        return Error(line, "a second line for the target");
    }
    const RecordLine* intent = seen.intent ? &record_.lines[*seen.intent] : nullptr;
    if (inProgress) {
        // "created" needs an earlier "creating", and "replaced" a "replacing" that names the same
        // kept path and content. "identical" must have no intent, as nothing was to be written. A
        // failure may come with or without one, because it can strike before or after the intent
        // was noted.
        const bool matches = read.kind == Kind::Created ? intent && intent->kind == Kind::Creating
                             : read.kind == Kind::Replaced
                                 ? intent && intent->kind == Kind::Replacing &&
                                       intent->kept == read.kept &&
                                       intent->keptContent == read.keptContent
                             : read.kind == Kind::Identical ? intent == nullptr
                                                            : true;
        if (!matches) {
            return Error(line, "an outcome that does not follow its intent line");
        }
    }
    if (!read.kept.empty()) {
        // The intent and the outcome of one replacement name the same kept path, so a repeat is
        // fine for the same target. For two targets it would mean that one kept copy overwrote the
        // other.
        const auto [keeper, added] = keptFor_.emplace(FoldCase(read.kept), FoldCase(read.target));
        if (!added && keeper->second != FoldCase(read.target)) {
            return Error(line, "a kept path of another target");
        }
    }
    (IsIntent(read.kind) ? seen.intent : seen.outcome) = record_.lines.size();
    return std::nullopt;
}

// Needs four whole lines. A head cut within the state line loses that line and gives nothing,
// instead of a state misread from part of a name.
std::optional<RecordState> Reader::ReadState() {
    lines_ = Split(text_, '\n');
    // What follows the last line end may be cut short.
    lines_.pop_back();
    if (ReadFirstLines()) {
        return std::nullopt;
    }
    return record_.state;
}

std::variant<InstallationRecord, RecordError> Reader::Read() {
    lines_ = Split(text_, '\n');
    // What follows the last line end is a line cut short, or nothing.
    const std::string_view torn = lines_.back();
    lines_.pop_back();
    if (auto error = ReadHeader()) {
        return *error;
    }
    // Lines are appended only while a record is in progress, so a cut line is expected in that
    // state alone. The state is known by now because ReadHeader ran first.
    if (!torn.empty() && record_.state != RecordState::InProgress) {
        return Error(static_cast<int>(lines_.size() + 1), "the last line has no line end");
    }
    for (int line = kHeaderLines + 1; line <= static_cast<int>(lines_.size()); ++line) {
        if (auto error = ReadLine(line)) {
            return *error;
        }
    }
    return record_;
}

}  // namespace

// Fields go out in the order ReadLine takes them: target, content, kept path and content,
// identity, reason. The identity is written in the form of format 2, the one WriteRecord names in
// its header.
std::string WriteRecordLine(const RecordLine& line) {
    const KindLayout& layout = LayoutOf(line.kind);
    std::string out(layout.name);
    out += '\t';
    out += Escape(line.target);
    if (layout.content) {
        AppendContent(out, line.content);
    }
    if (layout.kept) {
        out += '\t';
        out += Escape(line.kept);
        AppendContent(out, line.keptContent);
    }
    if (layout.content) {
        out += '\t';
        out += line.identity.empty() ? std::string(kUnknownIdentity) : Escape(line.identity);
    }
    if (layout.reason) {
        out += '\t';
        out += Escape(line.reason);
    }
    return out + '\n';
}

// Writes the current format whatever format the record was read from; identities missing from a
// format 1 record come out as "-". Each header line brings its line end in front, so the final two
// end the group line and make the blank ninth line. The ID goes out unescaped and must be one
// ParseId takes, and the group must be 1 to 9, or the text cannot be read back.
std::string WriteRecord(const InstallationRecord& record) {
    std::string out(kTitle);
    out += "\nformat: " + SizeText(kRecordFormat);
    out += "\nid: " + record.id;
    for (const auto& [state, name] : kStateNames) {
        if (state == record.state) {
            out += "\nstate: " + std::string(name);
        }
    }
    out += "\nwhen: " + FormatUtc(record.when, kWhenLayout);
    out += "\nprogram: " + Escape(record.program);
    out += "\npack: " + Escape(record.pack);
    out += "\ngroup: " + SizeText(static_cast<std::uint64_t>(record.group));
    out += "\n\n";
    for (const RecordLine& line : record.lines) {
        out += WriteRecordLine(line);
    }
    return out;
}

std::optional<RecordState> StateInRecordHead(std::string_view head) {
    return Reader(head).ReadState();
}

std::variant<InstallationRecord, RecordError> ReadRecord(std::string_view text) {
    return Reader(text).Read();
}

std::optional<std::string> NextRecordId(sys_seconds now,
                                        const std::vector<std::string>& existingIds) {
    std::string stamp = FormatUtc(now, kIdStampLayout);
    int counter = 1;
    // Keeps the latest stamp seen, the clock's included, with a counter one above the highest for
    // it, whatever the order of the IDs. At 10:15:00 with that second's 001 present the result is
    // 002; if an ID from 11:15:00 with counter 004 exists, that later stamp is used with 005.
    // Stamps compare correctly as text because their digits have fixed places, largest unit first.
    // Names that are no IDs are passed over.
    for (const std::string& id : existingIds) {
        const auto parts = ParseId(id);
        if (parts &&
            (parts->stamp > stamp || (parts->stamp == stamp && parts->counter >= counter))) {
            stamp = parts->stamp;
            counter = parts->counter + 1;
        }
    }
    // Checked after the loop, since a later stamp may still replace a counter that has run to
    // 1000.
    if (SizeText(static_cast<std::uint64_t>(counter)).size() > kIdCounterDigits) {
        return std::nullopt;
    }
    return IdOf(stamp, counter);
}

std::string RecordPath(std::string_view id) {
    return std::string(kRecordsFolder) + '\\' + std::string(id) + ".txt";
}

// The ID in the path keeps copies of the same target from different installations apart. The
// target must be a relative path, or the result would not pass IsKeptPath on reading.
std::string KeptPathFor(std::string_view id, std::string_view target) {
    return std::string(kKeptFolder) + '\\' + std::string(id) + '\\' + std::string(target);
}

}  // namespace cg
