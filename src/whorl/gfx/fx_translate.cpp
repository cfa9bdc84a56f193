/*
 * Translates one permutation of a WGSL effect module into GLSL. select_perm blanks the lines the
 * permutation drops, lex splits what is left into tokens, and Translator reads these twice: once
 * for the function signatures, then to write prototypes and bodies in a single descent that
 * carries a type beside each expression's text. A construct outside the supported subset throws
 * Fail, which translate_fx_permutation turns into an error with its line. fx_module_cut_short is a
 * separate scan over the raw module, and fx_common_glsl hands out the declarations the translated
 * text relies on.
 */
#include "whorl/gfx/fx_translate.hpp"

#include <fmt/format.h>

#include <cctype>
#include <map>
#include <optional>
#include <vector>

namespace whorl::gfx {

namespace {

// FxIn here and the table in fx_fields() describe the same struct and have to change together: the
// table gives the translator the types of the fields, while GLSL sees only this text. fx_view
// answers a number it does not list with zeros.
constexpr std::string_view kCommon = R"(struct FxIn {
    vec2 uv_a;
    vec2 uv_b;
    vec4 color;
    vec4 dyn_a;
    vec4 dyn_b;
    vec4 dyn_c;
    vec4 dyn_d;
    vec4 misc;
    vec3 normal;
    vec4 frag;
    float scene_z;
    float depth_delta;
    float time;
    uint dyn_valid;
    vec4 row_a;
    vec4 row_b;
    vec4 row_c;
    vec4 row_d;
    vec3 forward;
};
uniform sampler2D fx_tex_a;
uniform sampler2D fx_tex_b;
uniform sampler2D fx_tex_c;
uniform sampler2D fx_tex_d;
uniform sampler2D fx_tex_e;
uniform sampler2D fx_tex_f;
// The renderer's depth keeps 1 as far; the formulas take 0 as far, so every
// depth they read (`scene_z`, the frag's z) passes through here.
float fx_depth_from_gl(float gl_depth) { return 1.0 - gl_depth; }
vec4 fx_view(FxIn i, uint n) {
    if (n == 80u) return i.row_a;
    if (n == 81u) return i.row_b;
    if (n == 82u) return i.row_c;
    if (n == 83u) return i.row_d;
    if (n == 106u) return vec4(i.forward, 0.0);
    if (n == 111u) return vec4(0.0, 0.0, 1.0, 0.0);
    if (n == 207u) return vec4(0.0, 0.0, 0.0, 1.0);
    return vec4(0.0);
}
)";

struct Fail {
    FxTranslateError e;
};

[[noreturn]] void fail(std::string construct, std::size_t line) { throw Fail{{std::move(construct), line}}; }

// ---- permutation selection: dropped and directive lines become blank ----

std::string select_perm(std::string_view src, std::uint32_t perm) {
    std::string out;
    // One open conditional: `parent` tells whether the text around it is kept, `taken` whether a
    // branch has been used already, `on` whether the current branch is kept.
    struct B {
        bool parent, taken, on;
    };
    std::vector<B> stack;
    auto on = [&] { return stack.empty() || stack.back().on; };
    std::size_t start = 0, line = 0;
    while (start <= src.size()) {
        auto end = src.find('\n', start);
        if (end == std::string_view::npos) end = src.size();
        std::string_view l = src.substr(start, end - start);
        start = end + 1;
        ++line;
        std::string_view t = l;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        if (!t.empty() && t.front() == '#') {
            std::string d(t);
            if (d.rfind("#if ", 0) == 0) {
                std::string rest = d.substr(4);
                auto eq = rest.find("==");
                auto ne = rest.find("!=");
                auto op = eq != std::string::npos ? eq : ne;
                if (op == std::string::npos) fail("#if without ==", line);
                std::string name = rest.substr(0, op);
                std::string value = rest.substr(op + 2);
                auto trim = [](std::string& s) {
                    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
                    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(s.begin());
                };
                trim(name);
                trim(value);
                if (name != "FX_PERM") fail("#if " + name, line);
                // Compared as text: for permutation 3 the value `3` matches and `03` does not.
                bool c = value == std::to_string(perm);
                if (op == ne) c = !c;
                // on() is evaluated before the push, so it still describes the enclosing text; a
                // true condition inside a dropped branch stays off.
                stack.push_back({on(), c, on() && c});
            } else if (d.rfind("#ifdef", 0) == 0 || d.rfind("#ifndef", 0) == 0) {
                bool neg = d.rfind("#ifndef", 0) == 0;
                std::string name = d.substr(neg ? 7 : 6);
                while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.erase(name.begin());
                while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
                bool has = name == "FX_PERM" || name == "FX_EXACT";
                bool c = neg ? !has : has;
                stack.push_back({on(), c, on() && c});
            } else if (d.rfind("#else", 0) == 0) {
                if (stack.empty()) fail("#else", line);
                // The else branch needs a kept parent and no branch taken before. Setting `taken`
                // afterwards keeps a second #else off.
                stack.back().on = stack.back().parent && !stack.back().taken;
                stack.back().taken = true;
            } else if (d.rfind("#endif", 0) == 0) {
                if (stack.empty()) fail("#endif", line);
                stack.pop_back();
            } else {
                if (on()) fail(d.substr(0, d.find(' ')), line);
            }
            out += '\n';
            continue;
        }
        if (on()) out.append(l);
        out += '\n';
    }
    if (!stack.empty()) fail("#if without #endif", line);
    return out;
}

// ---- tokens ----

enum class Tk { Ident, Number, Punct, End };
struct Token {
    Tk kind;
    std::string text;
    std::size_t line;
};

// Splits the text into tokens, dropping whitespace and comments but counting their newlines. The
// list ends in an End token, even for empty input, which the parser's lookahead depends on.
std::vector<Token> lex(const std::string& s) {
    std::vector<Token> out;
    std::size_t i = 0, line = 1;
    static const char* kOps[] = {"->", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>", "+=", "-=", "*=",
                                 "/=", "%=", "&=", "|=", "^=", "++", "--"};
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            while (i + 1 < s.size() && !(s[i] == '*' && s[i + 1] == '/')) {
                if (s[i] == '\n') ++line;
                ++i;
            }
            // For a comment that is never closed this runs past the end, and the outer loop then
            // stops.
            i += 2;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back({Tk::Ident, s.substr(i, j - i), line});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t j = i;
            if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
                j += 2;
                while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
            } else {
                while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
                // An exponent may carry a sign, so `1e-3` is one token, whereas a minus before a
                // number is left to unary().
                if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                    ++j;
                    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                }
            }
            if (j < s.size() && (s[j] == 'f' || s[j] == 'u' || s[j] == 'i' || s[j] == 'h')) ++j;
            out.push_back({Tk::Number, s.substr(i, j - i), line});
            i = j;
        } else {
            std::string op(1, c);
            for (const char* o : kOps) {
                // The listed operators all have two characters, so at most one matches. A
                // three-character one such as `<<=` comes out as `<<` and `=`, which the
                // expression parser then rejects.
                if (s.compare(i, 2, o) == 0) op = o;
            }
            out.push_back({Tk::Punct, op, line});
            i += op.size();
        }
    }
    out.push_back({Tk::End, "", line});
    return out;
}

// ---- types ----

struct Ty {
    enum Base { F, I, U, B, FxIn, Void, Texture, Sampler } base = F;
    int n = 1;     // rows (vector size); 1 for a scalar
    int cols = 0;  // matrix columns; 0 when not a matrix
    bool operator==(const Ty&) const = default;
    bool vector() const { return cols == 0 && n > 1; }
};

std::string glsl(const Ty& t) {
    if (t.base == Ty::FxIn) return "FxIn";
    if (t.base == Ty::Void) return "void";
    // Both languages name the columns first, so cols comes before n; a square matrix takes the
    // short form, as mat3x3 becomes mat3.
    if (t.cols) return t.cols == t.n ? fmt::format("mat{}", t.n) : fmt::format("mat{}x{}", t.cols, t.n);
    if (t.n == 1) return t.base == Ty::F ? "float" : t.base == Ty::I ? "int" : t.base == Ty::U ? "uint" : "bool";
    const char* p = t.base == Ty::F ? "" : t.base == Ty::I ? "i" : t.base == Ty::U ? "u" : "b";
    return fmt::format("{}vec{}", p, t.n);
}

std::optional<Ty::Base> scalar_base(const std::string& s) {
    if (s == "f32") return Ty::F;
    if (s == "i32") return Ty::I;
    if (s == "u32") return Ty::U;
    if (s == "bool") return Ty::B;
    return std::nullopt;
}

const std::map<std::string, Ty>& fx_fields() {
    static const std::map<std::string, Ty> f = {
        {"uv_a", {Ty::F, 2}},  {"uv_b", {Ty::F, 2}},  {"color", {Ty::F, 4}}, {"dyn_a", {Ty::F, 4}},
        {"dyn_b", {Ty::F, 4}}, {"dyn_c", {Ty::F, 4}}, {"dyn_d", {Ty::F, 4}}, {"misc", {Ty::F, 4}},
        {"normal", {Ty::F, 3}}, {"frag", {Ty::F, 4}}, {"scene_z", {Ty::F, 1}}, {"depth_delta", {Ty::F, 1}},
        {"time", {Ty::F, 1}},  {"dyn_valid", {Ty::U, 1}}, {"row_a", {Ty::F, 4}}, {"row_b", {Ty::F, 4}},
        {"row_c", {Ty::F, 4}}, {"row_d", {Ty::F, 4}}, {"forward", {Ty::F, 3}}};
    return f;
}

// A translated expression and its type. The type is needed because `let` may omit it while a GLSL
// declaration may not, and because some operators and calls are written differently for vectors.
struct Expr {
    std::string code;
    Ty ty;
};

struct Fn {
    Ty result;
    std::vector<Ty> params;
};

// A recursive-descent parser that writes GLSL while it reads, with no tree in between. A parsing
// method starts at the current token and leaves p_ just after what it consumed. An object serves
// one run(), which leaves p_ at the end of the tokens.
class Translator {
public:
    explicit Translator(std::vector<Token> t) : t_(std::move(t)) {}

    std::string run() {
        // Signatures first: functions may be used before their definition.
        std::size_t save = p_;
        while (peek().kind != Tk::End) {
            if (is("fn")) {
                header(true);
                skip_block();
            } else {
                next();
            }
        }
        p_ = save;
        std::string protos, bodies;
        while (peek().kind != Tk::End) {
            if (is(";")) {
                next();
            } else if (is("fn")) {
                auto [proto, body] = function();
                // All prototypes go ahead of all bodies, since GLSL wants a function declared
                // before it is called and the module may define it later.
                protos += proto + ";\n";
                bodies += body;
            } else if (is("const")) {
                next();
                // Constants are written and registered in source order, so one has to stand before
                // the functions that use it.
                bodies += declaration(true) + "\n";
            } else if (is("@")) {
                fail("@" + t_[p_ + 1].text, peek().line);
            } else {
                fail(peek().text, peek().line);
            }
        }
        // Line 0: the permutation as a whole.
        if (!fns_.contains("fx_material")) fail("no fx_material for this permutation", 0);
        return protos + bodies;
    }

private:
    // Clamped to the last token, so looking or stepping past the end keeps giving End. The
    // reference stays valid because t_ does not change after construction.
    const Token& peek(std::size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    const Token& next() { return t_[std::min(p_++, t_.size() - 1)]; }
    bool is(std::string_view s) const { return peek().kind != Tk::End && peek().text == s && peek().kind != Tk::Number; }
    void expect(std::string_view s) {
        if (!is(s)) fail(peek().kind == Tk::End ? "end of text" : peek().text, peek().line);
        next();
    }
    std::string ident() {
        if (peek().kind != Tk::Ident) fail(peek().text, peek().line);
        return next().text;
    }
    // Parameters, variables and constants get a trailing underscore, so that a name GLSL reserves,
    // such as `input` or `out`, does not clash. Function names are left alone.
    static std::string local(const std::string& n) { return n + "_"; }

    // Moves past the next brace block by counting braces; p_ ends after the matching one, or at
    // the end when it is missing. What is inside is left for the second pass to check.
    void skip_block() {
        while (!is("{") && peek().kind != Tk::End) next();
        int depth = 0;
        do {
            if (is("{")) ++depth;
            if (is("}")) --depth;
            next();
        } while (depth > 0 && peek().kind != Tk::End);
    }

    bool type_start() const {
        if (peek().kind != Tk::Ident) return false;
        const std::string& s = peek().text;
        return scalar_base(s) || s.rfind("vec", 0) == 0 || s.rfind("mat", 0) == 0 || s == "FxIn";
    }

    Ty type() {
        std::size_t line = peek().line;
        std::string s = ident();
        if (auto b = scalar_base(s)) return Ty{*b, 1, 0};
        if (s == "FxIn") return Ty{Ty::FxIn, 1, 0};
        auto templ = [&](Ty::Base dflt) {
            if (is("<")) {
                next();
                std::string inner = ident();
                expect(">");
                auto b = scalar_base(inner);
                if (!b) fail(inner, line);
                return *b;
            }
            return dflt;
        };
        if (s.size() >= 4 && s.rfind("vec", 0) == 0 && s[3] >= '2' && s[3] <= '4') {
            Ty t{Ty::F, s[3] - '0', 0};
            if (s.size() == 5) {
                char c = s[4];
                // fail() does not return; the value after the comma only gives the conditional a
                // type. The h suffix, a half float, becomes an ordinary float.
                t.base = c == 'f' || c == 'h' ? Ty::F : c == 'i' ? Ty::I : c == 'u' ? Ty::U : (fail(s, line), Ty::F);
            } else if (s.size() == 4) {
                t.base = templ(Ty::F);
            } else {
                fail(s, line);
            }
            return t;
        }
        if (s.size() >= 6 && s.rfind("mat", 0) == 0 && s[4] == 'x') {
            Ty t{Ty::F, s[5] - '0', s[3] - '0'};
            if (t.n < 2 || t.n > 4 || t.cols < 2 || t.cols > 4 || s.size() > 7) fail(s, line);
            if (s.size() == 6) templ(Ty::F);
            return t;
        }
        fail(s, line);
    }

    // Reads a signature up to the body's brace and returns it as GLSL text without the semicolon.
    // Both passes use it, but only the first records the function. It also overwrites params_,
    // which function() has to read before another header is parsed.
    std::pair<std::string, Fn> header(bool record) {
        expect("fn");
        std::string name = ident();
        expect("(");
        Fn f{{Ty::Void, 1, 0}, {}};
        std::string params;
        std::vector<std::pair<std::string, Ty>> names;
        while (!is(")")) {
            std::string pn = ident();
            expect(":");
            Ty pt = type();
            f.params.push_back(pt);
            names.emplace_back(pn, pt);
            if (!params.empty()) params += ", ";
            params += glsl(pt) + " " + local(pn);
            if (is(",")) next();
        }
        expect(")");
        if (is("->")) {
            next();
            f.result = type();
        }
        if (record) fns_[name] = f;
        params_ = names;
        return {fmt::format("{} {}({})", glsl(f.result), name, params), f};
    }

    // The parameters get a scope of their own beneath the one the body's block opens. Scopes start
    // afresh here, so no local is visible in the next function.
    std::pair<std::string, std::string> function() {
        auto [proto, f] = header(false);
        result_ = f.result;
        scopes_.clear();
        scopes_.emplace_back();
        for (auto& [n, t] : params_) scopes_.back()[n] = t;
        std::string body = block(1);
        return {proto, proto + " " + body + "\n"};
    }

    std::string indent(int d) const { return std::string(static_cast<std::size_t>(d) * 4, ' '); }

    std::string block(int depth) {
        Nested n(*this);
        expect("{");
        scopes_.emplace_back();
        std::string out = "{\n";
        while (!is("}")) {
            if (peek().kind == Tk::End) fail("end of text", peek().line);
            out += statement(depth);
        }
        next();
        scopes_.pop_back();
        return out + indent(depth - 1) + "}";
    }

    // Reads the rest of a declaration after its keyword, semicolon included. The name is
    // registered only after the initializer is read, so in `let x = x + 1.0` the right-hand x is
    // an earlier one.
    std::string declaration(bool global) {
        std::string name = ident();
        std::optional<Ty> declared;
        if (is(":")) {
            next();
            declared = type();
        }
        std::string init;
        Ty ty = declared.value_or(Ty{});
        if (is("=")) {
            next();
            Expr e = expr();
            if (!declared) ty = e.ty;
            init = " = " + e.code;
        } else if (!declared) {
            fail(name + " without type or value", peek().line);
        }
        expect(";");
        if (global) globals_[name] = ty;
        else scopes_.back()[name] = ty;
        // Only module constants are written as const. GLSL 3.30 wants a constant expression there,
        // and a local `let` may hold any run-time value.
        return fmt::format("{}{} {}{};", global ? "const " : "", glsl(ty), local(name), init);
    }

    std::string statement(int depth) {
        std::string pad = indent(depth);
        const Token& t = peek();
        if (t.kind == Tk::Ident) {
            if (t.text == "let" || t.text == "var" || t.text == "const") {
                next();
                if (is("<")) fail("var<...>", t.line);
                return pad + declaration(false) + "\n";
            }
            if (t.text == "return") {
                next();
                if (is(";")) {
                    next();
                    return pad + "return;\n";
                }
                Expr e = expr();
                expect(";");
                return pad + "return " + e.code + ";\n";
            }
            if (t.text == "if") return pad + if_chain(depth) + "\n";
            if (t.text == "for") return pad + for_loop(depth) + "\n";
            if (t.text == "while") return pad + while_loop(depth) + "\n";
            if (t.text == "loop") return pad + plain_loop(depth) + "\n";
            if (t.text == "break" || t.text == "continue") {
                // Only inside a loop; `break if` belongs to `continuing`, which is not taken.
                if (loops_ == 0) fail(t.text + " outside a loop", t.line);
                const std::string word = next().text;
                if (word == "break" && is("if")) fail("break if", t.line);
                expect(";");
                return pad + word + ";\n";
            }
            if (t.text == "discard") {
                next();
                expect(";");
                return pad + "discard;\n";
            }
            // Without this check `switch (x)` would be read as a call and reported as an unknown
            // function.
            static const char* kNot[] = {"switch", "struct", "fn", "continuing", "ptr", "array", "override"};
            for (const char* k : kNot) {
                if (t.text == k) fail(k, t.line);
            }
        }
        if (is("{")) return pad + block(depth + 1) + "\n";
        std::size_t line = peek().line;
        std::string simple = simple_statement();
        if (!is(";")) fail(peek().text, line);
        next();
        return pad + simple + ";\n";
    }

    // An assignment, an increment or a call, without its `;`: a statement of
    // its own, or the first or last clause of a `for`.
    std::string simple_statement() {
        // The expression parser stops before `=` and its kin because prec() gives them -1, so the
        // same routine reads the left side of an assignment.
        Expr lhs = expr();
        static const char* kAssign[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
        for (const char* a : kAssign) {
            if (is(a)) {
                next();
                Expr rhs = expr();
                return lhs.code + " " + a + " " + rhs.code;
            }
        }
        if (is("++") || is("--")) return lhs.code + next().text;
        return lhs.code;
    }

    std::string loop_condition() {
        Expr c = expr();
        if (!(c.ty == Ty{Ty::B, 1, 0})) fail("loop on a non-bool", peek().line);
        return c.code;
    }

    // The body of a loop: break and continue are allowed in it.
    std::string loop_body(int depth) {
        // A count and not a flag, so that leaving an inner loop still allows `break` in the outer
        // one.
        ++loops_;
        std::string body = block(depth + 1);
        --loops_;
        return body;
    }

    // `for (init; condition; update) { ... }`, each clause optional; the
    // variable the first clause declares lives in the loop only.
    std::string for_loop(int depth) {
        Nested n(*this);
        expect("for");
        expect("(");
        scopes_.emplace_back();
        std::string init = ";";
        if (is("let") || is("var") || is("const")) {
            next();
            // declaration() takes its own semicolon and returns it in the text; simple_statement()
            // does neither, hence the extra handling in the next branch.
            init = declaration(false);
        } else if (!is(";")) {
            init = simple_statement() + ";";
            expect(";");
        } else {
            next();
        }
        std::string condition;
        if (!is(";")) condition = " " + loop_condition();
        expect(";");
        std::string update;
        if (!is(")")) update = " " + simple_statement();
        expect(")");
        // `for (var i = 0; i < 4; i++)` comes out as `for (int i_ = 0; (i_ < 4); i_++)`.
        std::string out = "for (" + init + condition + ";" + update + ") " + loop_body(depth);
        scopes_.pop_back();
        return out;
    }

    // `while condition { ... }`.
    std::string while_loop(int depth) {
        Nested n(*this);
        expect("while");
        std::string condition = loop_condition();
        return "while (" + condition + ") " + loop_body(depth);
    }

    // `loop { ... }`, left by `break` or `return`.
    std::string plain_loop(int depth) {
        Nested n(*this);
        expect("loop");
        return "for (;;) " + loop_body(depth);
    }

    std::string if_chain(int depth) {
        Nested n(*this);
        expect("if");
        Expr c = expr();
        if (!(c.ty == Ty{Ty::B, 1, 0})) fail("if on a non-bool", peek().line);
        std::string out = "if (" + c.code + ") " + block(depth + 1);
        if (is("else")) {
            next();
            out += " else ";
            // Each `else if` recurses while this call's Nested is alive, so a long chain counts
            // toward the nesting limit too.
            out += is("if") ? if_chain(depth) : block(depth + 1);
        }
        return out;
    }

    // ---- expressions, lowest precedence first ----

    // Expressions and blocks nest by recursion; the text comes from a file,
    // and a few thousand open brackets would run the stack out. No formula
    // nests anywhere near this deep.
    static constexpr int kMaxNesting = 200;
    int nesting_ = 0;
    // Loops around the statement being read: `break` and `continue` need one.
    int loops_ = 0;
    // Counts one level for as long as it lives, so each return path gives the level back. A new
    // method that recurses on the input without passing through expr() or block() needs one as
    // well.
    struct Nested {
        Translator& t;
        explicit Nested(Translator& tr) : t(tr) {
            if (++t.nesting_ > kMaxNesting) fail("nesting deeper than 200", t.peek().line);
        }
        ~Nested() { --t.nesting_; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
    };

    Expr expr() {
        Nested n(*this);
        return binary(0);
    }

    // Higher binds tighter. Anything not listed gives -1, below every `min` that binary() is
    // called with, which ends the expression.
    static int prec(const std::string& op) {
        static const std::map<std::string, int> p = {{"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},
                                                     {"==", 6}, {"!=", 6}, {"<", 7},  {">", 7},  {"<=", 7},
                                                     {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},
                                                     {"*", 10}, {"/", 10}, {"%", 10}};
        auto it = p.find(op);
        return it == p.end() ? -1 : it->second;
    }

    // Precedence climbing: the right side takes only operators that bind tighter than this one, so
    // equal ones group to the left. `a - b - c` gives `((a_ - b_) - c_)` and `a + b * c` gives
    // `(a_ + (b_ * c_))`.
    Expr binary(int min) {
        Expr lhs = unary();
        while (peek().kind == Tk::Punct && prec(peek().text) > min) {
            std::string op = next().text;
            int pr = prec(op);
            Expr rhs = binary(pr);
            lhs = combine(op, lhs, rhs);
        }
        return lhs;
    }

    // Wraps each operation in parentheses or a call, so GLSL's own precedence never decides the
    // grouping, and works out the result type.
    Expr combine(const std::string& op, const Expr& a, const Expr& b) {
        int p = prec(op);
        if (p == 6 || p == 7) {
            // GLSL's `<` takes scalars and its `==` on vectors yields a single bool, while the
            // module expects one bool per component. The functions give that: two vec3 compared
            // with `<` become a lessThan call of type bvec3.
            if (a.ty.vector() || b.ty.vector()) {
                static const std::map<std::string, std::string> f = {{"==", "equal"}, {"!=", "notEqual"}, {"<", "lessThan"},
                                                                      {">", "greaterThan"}, {"<=", "lessThanEqual"}, {">=", "greaterThanEqual"}};
                int n = std::max(a.ty.n, b.ty.n);
                return {f.at(op) + "(" + a.code + ", " + b.code + ")", Ty{Ty::B, n, 0}};
            }
            return {"(" + a.code + " " + op + " " + b.code + ")", Ty{Ty::B, 1, 0}};
        }
        if (p <= 2) return {"(" + a.code + " " + op + " " + b.code + ")", Ty{Ty::B, 1, 0}};
        Ty t = a.ty;
        // Rows and columns decide the size: a mat4x3 times a vec4 is a vec3, and a vec3 times a
        // mat4x3 is a vec4.
        if (op == "*" && a.ty.cols && b.ty.cols == 0 && b.ty.n > 1) {
            t = Ty{Ty::F, a.ty.n, 0};  // matrix times vector
        } else if (op == "*" && b.ty.cols && a.ty.cols == 0 && a.ty.n > 1) {
            t = Ty{Ty::F, b.ty.cols, 0};  // vector times matrix
        } else if (op == "*" && a.ty.cols && b.ty.cols) {
            t = Ty{Ty::F, a.ty.n, b.ty.cols};
        } else if (b.ty.cols || (b.ty.n > a.ty.n)) {
            t = b.ty;
        }
        // Integer literals are left as ints in the text, and GLSL converts them beside a float, so
        // one float operand makes the result float.
        if (a.ty.base == Ty::F || b.ty.base == Ty::F) t.base = Ty::F;
        return {"(" + a.code + " " + op + " " + b.code + ")", t};
    }

    // Prefix operators bind looser than member access, so `-v.x` becomes `(-v_.x)`. The
    // parentheses also keep `- -x` from being written as `--x`.
    Expr unary() {
        if (is("-") || is("!") || is("~")) {
            Nested n(*this);
            std::string op = next().text;
            Expr e = unary();
            if (op == "!") e.ty = Ty{Ty::B, e.ty.n, 0};
            return {"(" + op + e.code + ")", e.ty};
        }
        // A binary `&` or `*` has been taken by binary() by now, so one seen here can only be a
        // pointer operation.
        if (is("&") || is("*")) fail("pointer " + peek().text, peek().line);
        return postfix(primary());
    }

    Expr postfix(Expr e) {
        for (;;) {
            if (is(".")) {
                std::size_t line = next().line;
                std::string m = ident();
                if (e.ty.base == Ty::FxIn) {
                    auto it = fx_fields().find(m);
                    if (it == fx_fields().end()) fail("FxIn." + m, line);
                    // Only the variable carries the underscore: `i.color` becomes `i_.color`,
                    // because the struct's fields are declared in kCommon.
                    e = {e.code + "." + m, it->second};
                } else if (e.ty.vector() && m.size() <= 4 && m.find_first_not_of("xyzwrgba") == std::string::npos) {
                    e = {e.code + "." + m, Ty{e.ty.base, static_cast<int>(m.size()), 0}};
                } else {
                    fail("." + m, line);
                }
            } else if (is("[")) {
                next();
                Expr i = expr();
                expect("]");
                Ty t = e.ty.cols ? Ty{Ty::F, e.ty.n, 0} : Ty{e.ty.base, 1, 0};
                e = {e.code + "[" + i.code + "]", t};
            } else {
                return e;
            }
        }
    }

    std::vector<Expr> args() {
        expect("(");
        std::vector<Expr> out;
        while (!is(")")) {
            out.push_back(expr());
            if (is(",")) next();
            else if (!is(")")) fail(peek().text, peek().line);
        }
        next();
        return out;
    }

    static std::string join(const std::vector<Expr>& a, std::size_t from = 0) {
        std::string s;
        for (std::size_t i = from; i < a.size(); ++i) s += (i > from ? ", " : "") + a[i].code;
        return s;
    }

    Expr primary() {
        const Token& t = peek();
        std::size_t line = t.line;
        if (t.kind == Tk::Number) {
            next();
            std::string s = t.text;
            char last = s.back();
            bool is_float = s.find_first_of(".eE") != std::string::npos && s.rfind("0x", 0) != 0;
            if (last == 'f' || last == 'h') {
                s.pop_back();
                // `2f` becomes `2.0`; without a point or exponent the stripped text would be an
                // integer literal.
                if (s.find('.') == std::string::npos && s.find_first_of("eE") == std::string::npos) s += ".0";
                return {s, Ty{Ty::F, 1, 0}};
            }
            if (last == 'u') return {s, Ty{Ty::U, 1, 0}};
            if (last == 'i') {
                s.pop_back();
                return {s, Ty{Ty::I, 1, 0}};
            }
            return {s, Ty{is_float ? Ty::F : Ty::I, 1, 0}};
        }
        if (is("(")) {
            next();
            Expr e = expr();
            expect(")");
            return {"(" + e.code + ")", e.ty};
        }
        if (t.kind != Tk::Ident) fail(t.text, line);
        if (t.text == "true" || t.text == "false") {
            next();
            return {t.text, Ty{Ty::B, 1, 0}};
        }
        if (type_start() && t.text != "FxIn") {
            Ty ty = type();
            auto a = args();
            bool bare = t.text.size() == 4 && t.text.rfind("vec", 0) == 0 && !a.empty();
            if (bare && ty.base == Ty::F && a[0].ty.base != Ty::F && a[0].ty.base != Ty::I) ty.base = a[0].ty.base;
            return {glsl(ty) + "(" + join(a) + ")", ty};
        }
        std::string name = next().text;
        if (is("(")) return call(name, line);
        // Innermost scope first, so a shadowing variable gives its own type; module constants come
        // last.
        for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
            auto it = s->find(name);
            if (it != s->end()) return {local(name), it->second};
        }
        if (auto g = globals_.find(name); g != globals_.end()) return {local(name), g->second};
        // The six textures and their samplers of the effect material.
        if (name.size() == 8 && (name.rfind("fx_tex_", 0) == 0 || name.rfind("fx_smp_", 0) == 0) &&
            name[7] >= 'a' && name[7] <= 'f') {
            // Textures keep their exact names, which kCommon declares as uniforms. Samplers get a
            // type so that they can be passed, but the texture calls leave them out of the output.
            return {name, Ty{name[3] == 't' ? Ty::Texture : Ty::Sampler, 1, 0}};
        }
        fail(name, line);
    }

    // Arguments are read first, then the name is looked up among the built-ins and last among the
    // module's functions, so a built-in wins over a function of the same name.
    Expr call(const std::string& name, std::size_t line) {
        auto a = args();
        auto need = [&](std::size_t n) {
            if (a.size() != n) fail(fmt::format("{} with {} arguments", name, a.size()), line);
        };
        // Functions that differ at most in name between the two languages; `atan2` maps to GLSL's
        // two-argument `atan`.
        static const std::map<std::string, std::string> same = {
            {"abs", "abs"}, {"clamp", "clamp"}, {"min", "min"}, {"max", "max"}, {"mix", "mix"},
            {"smoothstep", "smoothstep"}, {"step", "step"}, {"pow", "pow"}, {"exp", "exp"}, {"exp2", "exp2"},
            {"log", "log"}, {"log2", "log2"}, {"sqrt", "sqrt"}, {"inverseSqrt", "inversesqrt"}, {"floor", "floor"},
            {"ceil", "ceil"}, {"fract", "fract"}, {"round", "round"}, {"trunc", "trunc"}, {"sin", "sin"},
            {"cos", "cos"}, {"tan", "tan"}, {"asin", "asin"}, {"acos", "acos"}, {"atan", "atan"},
            {"atan2", "atan"}, {"normalize", "normalize"}, {"reflect", "reflect"}, {"sign", "sign"},
            {"degrees", "degrees"}, {"radians", "radians"}, {"transpose", "transpose"}, {"dpdx", "dFdx"},
            {"dpdy", "dFdy"}, {"fwidth", "fwidth"}, {"sinh", "sinh"}, {"cosh", "cosh"}, {"tanh", "tanh"}};
        if (auto it = same.find(name); it != same.end()) {
            if (a.empty()) fail(name + " with no arguments", line);
            // The result follows the widest argument and is float if one of them is: `max(0.0, v)`
            // with a vec3 is typed vec3, not float.
            Ty t = a[0].ty;
            for (const auto& x : a) {
                if (x.ty.n > t.n) t = x.ty;
                if (x.ty.base == Ty::F) t.base = Ty::F;
            }
            return {it->second + "(" + join(a) + ")", t};
        }
        if (name == "length" || name == "distance" || name == "dot" || name == "determinant") {
            return {name + "(" + join(a) + ")", Ty{Ty::F, 1, 0}};
        }
        if (name == "cross") {
            need(2);
            return {"cross(" + join(a) + ")", Ty{Ty::F, 3, 0}};
        }
        if (name == "all" || name == "any") {
            need(1);
            // GLSL's all and any take only boolean vectors, so a scalar is passed through.
            if (!a[0].ty.vector()) return {"(" + a[0].code + ")", Ty{Ty::B, 1, 0}};
            return {name + "(" + a[0].code + ")", Ty{Ty::B, 1, 0}};
        }
        if (name == "saturate") {
            need(1);
            return {"clamp(" + a[0].code + ", 0.0, 1.0)", a[0].ty};
        }
        if (name == "fma") {
            need(3);
            // GLSL 3.30 has no built-in fma, so it is written out; the parentheses keep each
            // argument whole.
            return {"((" + a[0].code + ") * (" + a[1].code + ") + (" + a[2].code + "))", a[0].ty};
        }
        if (name == "select") {
            need(3);
            // The false value comes first in `select`. A vector condition needs mix with a boolean
            // vector, which picks the second value where the component is true, since `?:` takes a
            // single bool.
            if (a[2].ty.vector()) return {"mix(" + a[0].code + ", " + a[1].code + ", " + a[2].code + ")", a[0].ty};
            return {"((" + a[2].code + ") ? (" + a[1].code + ") : (" + a[0].code + "))", a[0].ty};
        }
        if (name == "textureSample") {
            need(3);
            // GLSL's sampler2D holds texture and sampler in one, so a[1] is dropped:
            // `textureSample(fx_tex_a, fx_smp_a, uv)` becomes `texture(fx_tex_a, uv_)`.
            return {"texture(" + a[0].code + ", " + a[2].code + ")", Ty{Ty::F, 4, 0}};
        }
        if (name == "textureSampleLevel") {
            need(4);
            return {"textureLod(" + a[0].code + ", " + a[2].code + ", float(" + a[3].code + "))", Ty{Ty::F, 4, 0}};
        }
        if (name == "textureSampleBias") {
            need(4);
            return {"texture(" + a[0].code + ", " + a[2].code + ", float(" + a[3].code + "))", Ty{Ty::F, 4, 0}};
        }
        if (name == "fx_view") {
            need(2);
            // The helper in kCommon takes a uint, and GLSL 3.30 does not convert an int literal to
            // one by itself, hence the cast.
            return {"fx_view(" + a[0].code + ", uint(" + a[1].code + "))", Ty{Ty::F, 4, 0}};
        }
        auto f = fns_.find(name);
        if (f == fns_.end()) fail(name + "()", line);
        if (f->second.params.size() != a.size()) fail(fmt::format("{} with {} arguments", name, a.size()), line);
        return {name + "(" + join(a) + ")", f->second.result};
    }

    std::vector<Token> t_;
    std::size_t p_ = 0;
    std::map<std::string, Fn> fns_;
    std::map<std::string, Ty> globals_;
    std::vector<std::map<std::string, Ty>> scopes_;
    std::vector<std::pair<std::string, Ty>> params_;
    Ty result_;
};

}  // namespace

std::expected<std::string, FxTranslateError> translate_fx_permutation(std::string_view module,
                                                                       std::uint32_t perm) {
    try {
        std::string src = select_perm(module, perm);
        Translator t(lex(src));
        return t.run();
    } catch (const Fail& f) {
        return std::unexpected(f.e);
    }
}

// Looks for text that ends too early, over the whole module and for no permutation in particular.
// Braces count whichever conditional branch they stand in, but not in comments or on directive
// lines. Surplus closing marks are ignored. Returns none when nothing is left open.
std::optional<std::string> fx_module_cut_short(std::string_view module) {
    std::vector<std::size_t> blocks;      // the line of each open `{`
    std::vector<std::size_t> conditions;  // the line of each open `#if`
    std::size_t line = 1;
    std::optional<std::size_t> comment;   // the line of an open `/*`
    bool line_start = true;
    for (std::size_t i = 0; i < module.size(); ++i) {
        const char c = module[i];
        const char next = i + 1 < module.size() ? module[i + 1] : '\0';
        if (c == '\n') {
            ++line;
            line_start = true;
            continue;
        }
        if (comment) {
            if (c == '*' && next == '/') {
                comment.reset();
                ++i;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') continue;
        const bool at_line_start = line_start;
        line_start = false;
        if (c == '/' && next == '/') {
            while (i + 1 < module.size() && module[i + 1] != '\n') ++i;
        } else if (c == '/' && next == '*') {
            comment = line;
            ++i;
        } else if (c == '#' && at_line_start) {
            const std::string_view rest = module.substr(i);
            // The prefix also covers #ifdef and #ifndef, which need an #endif as well.
            if (rest.starts_with("#if")) conditions.push_back(line);
            if (rest.starts_with("#endif") && !conditions.empty()) conditions.pop_back();
            while (i + 1 < module.size() && module[i + 1] != '\n') ++i;
        } else if (c == '{') {
            blocks.push_back(line);
        } else if (c == '}' && !blocks.empty()) {
            blocks.pop_back();
        }
    }
    if (comment) return fmt::format("cut short: the text ends inside the comment opened at line {}", *comment);
    if (!blocks.empty())
        return fmt::format("cut short: the text ends inside the block opened at line {}", blocks.back());
    if (!conditions.empty())
        return fmt::format("cut short: the #if at line {} has no #endif", conditions.back());
    return std::nullopt;
}

std::string fx_untranslated_warning(std::uint32_t perm, const FxTranslateError& e) {
    return fmt::format("effect formula {} not translated: {} at line {}", perm, e.construct, e.line);
}

// Has to come before the translated text in a shader, since that text uses FxIn, fx_view and the
// textures without declaring them.
std::string_view fx_common_glsl() { return kCommon; }

}  // namespace whorl::gfx
