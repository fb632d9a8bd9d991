#include "platform/table/key_expr.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/failure/failure.h"
#include "platform/table/value.h"

namespace platform::table {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::map<std::string, KeyFunction>& registry() {
  static std::map<std::string, KeyFunction> functions;
  return functions;
}

// Value kinds while compiling: C text, N number, D date (held as its eight
// stored bytes), L logical.
enum class Op {
  FieldText, FieldNumber, FieldDate, FieldLogical, Literal,
  Concat, Add, Registered, Upper, Str, Left, Dtos, Dtoc,
};

// One step of a compiled key expression.
struct KeyNode {
  Op op = Op::Literal;
  char type = 'C';
  uint32_t len = 0;       // C: bytes; D: 8; N: width; L: 1
  uint8_t decimals = 0;   // N
  uint32_t offset = 0;    // fields: offset in the record
  uint32_t fieldLen = 0;  // fields: bytes in the record
  double number = 0;      // literal
  std::vector<int> kids;
  KeyFunction fn;
  mutable std::vector<char> scratch;
};

// One piece of a text key in the flat form: `len` bytes written at `out`
// (from the start of the key) from the record bytes at `src`.
//   Copy  the bytes as they are
//   Map   each byte through byte table `map`
//   Date  "YYYYMMDD" when the 8 bytes are a date, else 8 blanks
//   Dtoc  "dd.mm.yyyy" from the 8 bytes of a date, "  .  .    " when empty
//   Tree  node `node` evaluated by the tree (its first `len` bytes)
struct Step {
  enum Kind : uint8_t { Copy, Map, Date, Dtoc, Tree };
  Kind kind = Copy;
  uint32_t out = 0;
  uint32_t len = 0;
  uint32_t src = 0;
  int node = -1;  // Date, Dtoc and Tree: the node the step stands for
  int map = -1;
};

// A byte table made of changes applied one after another: upper() or a key
// function. The functions are asked for their tables anew by refresh().
struct ByteMap {
  std::vector<const KeyFunction*> chain;  // null: upper()
  uint8_t table[256] = {};

  void refresh() {
    char in[256], out[256];
    for (int b = 0; b < 256; ++b) in[b] = static_cast<char>(b);
    for (const KeyFunction* fn : chain) {
      if (fn) {
        (*fn)(std::string_view(in, 256), out);
      } else {
        for (int b = 0; b < 256; ++b) out[b] = (in[b] >= 'a' && in[b] <= 'z') ? static_cast<char>(in[b] - 'a' + 'A') : in[b];
      }
      std::memcpy(in, out, 256);
    }
    std::memcpy(table, in, 256);
  }
};

// Eight stored bytes that make a date: eight digits, not all zero (the
// all-zero date reads as the empty date). Checked as one 64-bit word: a
// byte below 0x80 is a digit when adding 0x50 carries into its top bit
// (it is at least "0") and adding 0x46 does not (it is at most "9").
inline bool storedDate(const char* d) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x80 * kOnes;
  uint64_t v;
  std::memcpy(&v, d, 8);
  bool digits = (v & kTops) == 0 && ((v + 0x50 * kOnes) & kTops) == kTops && ((v + 0x46 * kOnes) & kTops) == 0;
  return digits && v != 0x30 * kOnes;
}

}  // namespace

void setKeyFunction(std::string_view name, KeyFunction fn) {
  if (fn)
    registry()[lower(name)] = std::move(fn);
  else
    registry().erase(lower(name));
}

// The compiled expression: a tree of nodes in a vector, the root last. Every
// text node has a fixed length, so each evaluates into a slice of its
// parent's buffer; the few that must transform their argument's bytes own a
// scratch buffer sized at compile time.
//
// Text and date keys also get a flat form for evaluating many records: the
// key as a list of steps, each writing its own slice of the key, with
// upper() and the key functions over plain fields fused into byte tables.
// Whatever does not flatten (str(), a function over a date) stays a Tree
// step that evaluates its node as above.
struct KeyExpression::Program {
  std::vector<KeyNode> nodes;
  int root = -1;
  mutable std::vector<char> whole;  // a text value longer than the key
  mutable std::vector<char> out;    // evaluate(record) without a buffer

  bool flat = false;
  std::vector<Step> steps;
  mutable std::vector<ByteMap> maps;
  mutable std::vector<char> treeOut;  // a Tree step whose node is cut

  void text(int i, const char* rec, char* out) const;
  double num(int i, const char* rec) const;
  bool logical(int i, const char* rec) const;

  void flatten(int i, uint32_t at, std::vector<Step>& steps);
  void cut(std::vector<Step>& steps, uint32_t end) const;
  void run(const char* rec, char* key) const;
};

// Appends the steps that write node i's value at `at`.
void KeyExpression::Program::flatten(int i, uint32_t at, std::vector<Step>& out) {
  const KeyNode& n = nodes[i];
  auto tree = [&] {
    Step s;
    s.kind = Step::Tree;
    s.out = at;
    s.len = n.len;
    s.node = i;
    out.push_back(s);
  };
  switch (n.op) {
    case Op::FieldText: {
      Step s;
      s.kind = Step::Copy;
      s.out = at;
      s.len = n.len;
      s.src = n.offset;
      out.push_back(s);
      return;
    }
    case Op::FieldDate:
    case Op::Dtos:
    case Op::Dtoc: {
      const KeyNode& field = n.op == Op::FieldDate ? n : nodes[n.kids[0]];
      if (field.op != Op::FieldDate) return tree();
      Step s;
      s.kind = n.op == Op::Dtoc ? Step::Dtoc : Step::Date;
      s.out = at;
      s.len = n.len;
      s.src = field.offset;
      s.node = i;
      out.push_back(s);
      return;
    }
    case Op::Concat:
      for (int k : n.kids) {
        flatten(k, at, out);
        at += nodes[k].len;
      }
      return;
    case Op::Upper:
    case Op::Registered: {
      // A byte map over copies and byte maps is one byte map.
      std::vector<Step> inner;
      flatten(n.kids[0], at, inner);
      for (const Step& s : inner)
        if (s.kind != Step::Copy && s.kind != Step::Map) return tree();
      for (Step s : inner) {
        ByteMap m;
        if (s.kind == Step::Map) m.chain = maps[s.map].chain;
        m.chain.push_back(n.op == Op::Upper ? nullptr : &n.fn);
        maps.push_back(std::move(m));
        s.kind = Step::Map;
        s.map = static_cast<int>(maps.size()) - 1;
        out.push_back(s);
      }
      return;
    }
    case Op::Left: {
      std::vector<Step> inner;
      flatten(n.kids[0], at, inner);
      cut(inner, at + n.len);
      out.insert(out.end(), inner.begin(), inner.end());
      return;
    }
    default:
      return tree();
  }
}

// Drops what the steps write at or after `end`. A date step cut short is
// written through the tree, which cuts any value.
void KeyExpression::Program::cut(std::vector<Step>& steps, uint32_t end) const {
  std::vector<Step> kept;
  for (Step s : steps) {
    if (s.out >= end) continue;
    if (s.out + s.len > end) {
      s.len = end - s.out;
      if (s.kind == Step::Date || s.kind == Step::Dtoc) s.kind = Step::Tree;
    }
    kept.push_back(s);
  }
  steps = std::move(kept);
}

void KeyExpression::Program::run(const char* rec, char* key) const {
  for (const Step& s : steps) {
    char* out = key + s.out;
    const char* in = rec + s.src;
    switch (s.kind) {
      case Step::Copy:
        std::memcpy(out, in, s.len);
        break;
      case Step::Map: {
        // Locals, so that the stores through `out` (a char pointer, which
        // may alias anything) do not make the loop read them again.
        const uint8_t* t = maps[s.map].table;
        const uint32_t len = s.len;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
        uint32_t k = 0;
        for (; k + 8 <= len; k += 8) {  // eight look-ups, one store
          uint64_t v = uint64_t{t[u[k]]} | uint64_t{t[u[k + 1]]} << 8 | uint64_t{t[u[k + 2]]} << 16 |
                       uint64_t{t[u[k + 3]]} << 24 | uint64_t{t[u[k + 4]]} << 32 |
                       uint64_t{t[u[k + 5]]} << 40 | uint64_t{t[u[k + 6]]} << 48 | uint64_t{t[u[k + 7]]} << 56;
          if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
          std::memcpy(out + k, &v, 8);
        }
        for (; k < len; ++k) out[k] = static_cast<char>(t[u[k]]);
        break;
      }
      case Step::Date:
        if (storedDate(in))
          std::memcpy(out, in, 8);
        else
          std::memset(out, ' ', 8);
        break;
      case Step::Dtoc:
        if (storedDate(in)) {
          out[0] = in[6];
          out[1] = in[7];
          out[2] = '.';
          out[3] = in[4];
          out[4] = in[5];
          out[5] = '.';
          std::memcpy(out + 6, in, 4);
        } else {
          std::memcpy(out, "  .  .    ", 10);
        }
        break;
      case Step::Tree:
        if (s.len == nodes[s.node].len) {
          text(s.node, rec, out);
        } else {
          text(s.node, rec, treeOut.data());
          std::memcpy(out, treeOut.data(), s.len);
        }
        break;
    }
  }
}

void KeyExpression::Program::text(int i, const char* rec, char* out) const {
  const KeyNode& n = nodes[i];
  switch (n.op) {
    case Op::FieldText:
      std::memcpy(out, rec + n.offset, n.len);
      return;
    case Op::FieldDate:
      dateKey(std::string_view(rec + n.offset, 8), out);
      return;
    case Op::Concat: {
      for (int k : n.kids) {
        text(k, rec, out);
        out += nodes[k].len;
      }
      return;
    }
    case Op::Registered:
      text(n.kids[0], rec, n.scratch.data());
      n.fn(std::string_view(n.scratch.data(), n.len), out);
      return;
    case Op::Upper:
      text(n.kids[0], rec, out);
      for (uint32_t k = 0; k < n.len; ++k)
        if (out[k] >= 'a' && out[k] <= 'z') out[k] = static_cast<char>(out[k] - 'a' + 'A');
      return;
    case Op::Str:
      encodeNumber(num(n.kids[0], rec), 0, out, n.len);
      return;
    case Op::Left:
      text(n.kids[0], rec, n.scratch.data());
      std::memcpy(out, n.scratch.data(), n.len);
      return;
    case Op::Dtos:
      text(n.kids[0], rec, out);
      return;
    case Op::Dtoc: {
      char d[8];
      text(n.kids[0], rec, d);
      if (decodeDate(std::string_view(d, 8)).empty()) {
        std::memcpy(out, "  .  .    ", 10);
        return;
      }
      // "dd.mm.yyyy" from "yyyymmdd"
      out[0] = d[6];
      out[1] = d[7];
      out[2] = '.';
      out[3] = d[4];
      out[4] = d[5];
      out[5] = '.';
      std::memcpy(out + 6, d, 4);
      return;
    }
    default:
      return;  // the compiler only asks numbers and logicals for their own kind
  }
}

double KeyExpression::Program::num(int i, const char* rec) const {
  const KeyNode& n = nodes[i];
  switch (n.op) {
    case Op::FieldNumber:
      return decodeNumber(std::string_view(rec + n.offset, n.fieldLen));
    case Op::Literal:
      return n.number;
    case Op::Add: {
      double sum = 0;
      for (int k : n.kids) sum += num(k, rec);
      return sum;
    }
    default:
      return 0;
  }
}

bool KeyExpression::Program::logical(int i, const char* rec) const {
  const KeyNode& n = nodes[i];
  return decodeLogical(std::string_view(rec + n.offset, n.fieldLen));
}

namespace {

const char* typeName(char t) {
  switch (t) {
    case 'C': return "tekst";
    case 'N': return "liczba";
    case 'D': return "data";
    default: return "warto~s~c logiczna";
  }
}

// A recursive-descent compiler over the key text.
class Compiler {
 public:
  using Node = KeyNode;

  Compiler(std::string_view text, const RecordLayout& layout, std::string_view file,
           std::vector<Node>& nodes)
      : text_(text), layout_(layout), file_(file), nodes_(nodes) {}

  int compile() {
    int root = expr();
    skipBlanks();
    if (pos_ < text_.size()) fail("nieoczekiwany znak \"" + std::string(1, text_[pos_]) + "\"");
    return root;
  }

  [[noreturn]] void fail(const std::string& why) {
    platform::unhandled(Failure{FailureKind::Expression,
                                "klucz \"" + std::string(text_) + "\": " + why, std::string(file_)});
  }

 private:
  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  bool accept(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!accept(c)) {
      if (pos_ >= text_.size()) fail(std::string("brak \"") + c + "\" na ko~ncu");
      fail(std::string("brak \"") + c + "\" przed \"" + std::string(text_.substr(pos_)) + "\"");
    }
  }

  int add(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size()) - 1;
  }

  int expr() {
    int first = term();
    skipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != '+') return first;
    std::vector<int> kids{first};
    while (accept('+')) kids.push_back(term());

    char t = nodes_[first].type;
    for (int k : kids)
      if (nodes_[k].type != t || (t != 'C' && t != 'N'))
        fail(std::string("\"+\" dla r~o~znych typ~ow: ") + typeName(t) + " i " + typeName(nodes_[k].type));
    Node n;
    n.kids = kids;
    n.type = t;
    if (t == 'C') {
      n.op = Op::Concat;
      for (int k : kids) n.len += nodes_[k].len;
    } else {
      n.op = Op::Add;
      for (int k : kids) {
        n.len = std::max(n.len, nodes_[k].len);
        n.decimals = std::max(n.decimals, nodes_[k].decimals);
      }
    }
    return add(std::move(n));
  }

  int term() {
    skipBlanks();
    if (pos_ >= text_.size()) fail("brak warto~sci na ko~ncu");
    char c = text_[pos_];
    if (c == '(') {
      ++pos_;
      int e = expr();
      expect(')');
      return e;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t start = pos_;
      while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
      Node n;
      n.op = Op::Literal;
      n.type = 'N';
      n.len = static_cast<uint32_t>(pos_ - start);
      n.number = decodeNumber(text_.substr(start, pos_ - start));
      return add(std::move(n));
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
                                     text_[pos_] == '_'))
        ++pos_;
      std::string_view name = text_.substr(start, pos_ - start);
      if (accept('(')) return call(name);
      return field(name);
    }
    fail("nieoczekiwany znak \"" + std::string(1, c) + "\"");
  }

  int field(std::string_view name) {
    int i = layout_.find(name);
    if (i < 0) fail("nieznane pole " + std::string(name));
    const Field& f = layout_.fields()[i];
    Node n;
    n.offset = f.offset;
    n.fieldLen = f.length;
    switch (f.type) {
      case 'C':
        n.op = Op::FieldText;
        n.len = f.length;
        break;
      case 'N':
      case 'F':
        n.op = Op::FieldNumber;
        n.type = 'N';
        n.len = f.length;
        n.decimals = f.decimals;
        break;
      case 'D':
        n.op = Op::FieldDate;
        n.type = 'D';
        n.len = 8;
        if (f.length != 8) fail("pole daty " + std::string(name) + " nie ma 8 bajt~ow");
        break;
      case 'L':
        n.op = Op::FieldLogical;
        n.type = 'L';
        n.len = 1;
        break;
      default:
        fail("pole " + std::string(name) + " typu " + std::string(1, f.type) +
             " nie mo~ze by~c cz~e~sci~a klucza");
    }
    return add(std::move(n));
  }

  // The integer value of a number literal argument (widths of str and left).
  int literal(int k, const char* what) {
    if (nodes_[k].op != Op::Literal) fail(std::string(what) + " musi by~c liczb~a");
    double v = nodes_[k].number;
    return v > 100000 ? 100000 : static_cast<int>(v);
  }

  void want(int k, char type, const std::string& fn) {
    if (nodes_[k].type != type)
      fail(fn + "() wymaga typu " + typeName(type) + ", a nie " + typeName(nodes_[k].type));
  }

  int call(std::string_view name) {
    std::vector<int> args;
    if (!accept(')')) {
      args.push_back(expr());
      while (accept(',')) args.push_back(expr());
      expect(')');
    }
    std::string fn = lower(name);
    auto arity = [&](size_t lo, size_t hi) {
      if (args.size() < lo || args.size() > hi)
        fail("z~la liczba argument~ow " + fn + "(): " + std::to_string(args.size()) + " (powinno by~c " +
             std::to_string(lo) + (hi > lo ? " lub " + std::to_string(hi) : "") + ")");
    };

    Node n;
    n.kids = args;
    if (fn == "upper") {
      arity(1, 1);
      want(args[0], 'C', fn);
      n.op = Op::Upper;
      n.len = nodes_[args[0]].len;
    } else if (fn == "str") {
      arity(1, 2);
      want(args[0], 'N', fn);
      int w = args.size() == 2 ? literal(args[1], "szeroko~s~c w str()") : 10;
      if (w < 1) fail("szeroko~s~c w str() mniejsza ni~z 1");
      n.op = Op::Str;
      n.len = static_cast<uint32_t>(w);
      n.kids.resize(1);
    } else if (fn == "left") {
      arity(2, 2);
      want(args[0], 'C', fn);
      int w = literal(args[1], "d~lugo~s~c w left()");
      n.op = Op::Left;
      n.len = std::min<uint32_t>(nodes_[args[0]].len, w < 0 ? 0 : static_cast<uint32_t>(w));
      n.scratch.resize(nodes_[args[0]].len + 1);
      n.kids.resize(1);
    } else if (fn == "dtos") {
      arity(1, 1);
      want(args[0], 'D', fn);
      n.op = Op::Dtos;
      n.len = 8;
    } else if (fn == "dtoc") {
      arity(1, 1);
      want(args[0], 'D', fn);
      n.op = Op::Dtoc;
      n.len = 10;
    } else {
      auto it = registry().find(fn);
      if (it == registry().end()) {
        if (fn == "duzep" || fn == "outkodp")
          fail("funkcja kodu tekstu " + fn + "() jest niedost~epna");
        fail("nieznana funkcja " + std::string(name) + "()");
      }
      arity(1, 1);
      want(args[0], 'C', fn);
      n.op = Op::Registered;
      n.fn = it->second;
      n.len = nodes_[args[0]].len;
      n.scratch.resize(n.len + 1);
    }
    return add(std::move(n));
  }

  std::string_view text_;
  const RecordLayout& layout_;
  std::string_view file_;
  std::vector<Node>& nodes_;
  size_t pos_ = 0;
};

}  // namespace

KeyExpression::KeyExpression(KeyExpression&&) noexcept = default;
KeyExpression& KeyExpression::operator=(KeyExpression&&) noexcept = default;
KeyExpression::~KeyExpression() = default;

KeyExpression KeyExpression::compile(std::string_view text, const RecordLayout& layout,
                                     std::string_view file) {
  KeyExpression e;
  e.text_ = std::string(text);
  e.program_ = std::make_unique<Program>();
  Program& p = *e.program_;
  Compiler c(text, layout, file, p.nodes);
  p.root = c.compile();

  const KeyNode& root = p.nodes[p.root];
  switch (root.type) {
    case 'C':
      e.type_ = KeyType::Text;
      if (root.len == 0) c.fail("klucz jest pusty");
      e.keySize_ = static_cast<uint16_t>(std::min<uint32_t>(root.len, kMaxKeySize));
      if (root.len > kMaxKeySize) p.whole.resize(root.len);
      break;
    case 'N':
      e.type_ = KeyType::Number;
      if (root.len == 0 || root.len > kMaxKeySize)
        c.fail("z~la szeroko~s~c klucza liczbowego: " + std::to_string(root.len));
      e.keySize_ = static_cast<uint16_t>(root.len);
      e.decimals_ = root.decimals;
      break;
    case 'D':
      e.type_ = KeyType::Date;
      e.keySize_ = 8;
      break;
    default:
      e.type_ = KeyType::Logical;
      e.keySize_ = 1;
      break;
  }
  p.out.resize(e.keySize_);

  if (e.type_ == KeyType::Text || e.type_ == KeyType::Date) {
    p.flatten(p.root, 0, p.steps);
    p.cut(p.steps, e.keySize_);
    uint32_t longest = 0;
    for (const Step& s : p.steps)
      if (s.kind == Step::Tree) longest = std::max(longest, p.nodes[s.node].len);
    p.treeOut.resize(longest);
    p.flat = true;
  }
  return e;
}

void KeyExpression::evaluate(const char* record, char* out) const {
  const Program& p = *program_;
  switch (type_) {
    case KeyType::Text:
      if (p.whole.empty()) {
        p.text(p.root, record, out);
      } else {
        p.text(p.root, record, p.whole.data());
        std::memcpy(out, p.whole.data(), keySize_);
      }
      return;
    case KeyType::Number:
      numberKey(p.num(p.root, record), keySize_, decimals_, out);
      return;
    case KeyType::Date:
      p.text(p.root, record, out);
      return;
    case KeyType::Logical:
      logicalKey(p.logical(p.root, record), out);
      return;
  }
}

void KeyExpression::evaluate(const char* records, size_t recordLength, size_t count, char* out) const {
  const Program& p = *program_;
  if (!p.flat) {
    for (size_t i = 0; i < count; ++i) evaluate(records + i * recordLength, out + i * keySize_);
    return;
  }
  prepareBatches();
  for (size_t i = 0; i < count; ++i) p.run(records + i * recordLength, out + i * keySize_);
}

bool KeyExpression::sharedBatches() const {
  const Program& p = *program_;
  return p.flat && std::none_of(p.steps.begin(), p.steps.end(), [](const Step& s) { return s.kind == Step::Tree; });
}

void KeyExpression::prepareBatches() const {
  for (ByteMap& m : program_->maps) m.refresh();
}

void KeyExpression::evaluatePrepared(const char* records, size_t recordLength, size_t count, char* out) const {
  const Program& p = *program_;
  for (size_t i = 0; i < count; ++i) p.run(records + i * recordLength, out + i * keySize_);
}

std::string_view KeyExpression::evaluate(const char* record) const {
  evaluate(record, program_->out.data());
  return {program_->out.data(), keySize_};
}

}  // namespace platform::table
