// The small rewriters every format shares: document properties, theme names,
// drawing text and shape names, hyperlink targets, one attribute, one node.

#include "RewriterSupport.h"

#include "calverin/platform/Text.h"
#include "duzadezi/Formats/DocumentProperties.h"
#include "duzadezi/Package/DocumentFormat.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Pseudonymize/ParagraphText.h"

#include <unicode/uchar.h>

namespace duzadezi::Pseudonymizer {

namespace detail {

namespace text = calverin::platform::text;

std::optional<XMLElement> rootOf(Workspace& workspace, const std::string& part)
{
    auto document = workspace.xml(part);
    if (!document) return std::nullopt;
    return document->rootElement();
}

std::vector<XMLNode> asNodes(const std::vector<XMLElement>& elements)
{
    return std::vector<XMLNode>(elements.begin(), elements.end());
}

std::int64_t across(const TextRewriter& rewriter, const std::vector<XMLNode>& nodes)
{
    if (nodes.empty()) return 0;
    return static_cast<std::int64_t>(rewriter.replace(nodes));
}

bool endsWith(std::string_view text, std::string_view tail) noexcept
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::vector<XMLNode> paragraphNodes(const XMLElement& paragraph)
{
    std::vector<XMLNode> out;
    if (paragraph.isElement(officeNS, "annotation")) return out;
    // Iterative walk: deep documents must not exhaust the stack.
    std::vector<XMLNode> stack;
    const auto children = paragraph.children();
    stack.assign(children.rbegin(), children.rend());
    while (!stack.empty()) {
        XMLNode node = stack.back();
        stack.pop_back();
        if (node.kind() == XMLNodeKind::text || Whitespace::isSpace(node)) {
            out.push_back(node);
            continue;
        }
        auto element = node.asElement();
        if (!element) continue;
        if (element->isElement(textNS, "p") || element->isElement(textNS, "h")) continue;
        if (element->isElement(officeNS, "annotation")) continue;
        const auto inner = element->children();
        stack.insert(stack.end(), inner.rbegin(), inner.rend());
    }
    return out;
}

std::vector<XMLNode> drawingNodes(const XMLElement& element)
{
    std::vector<XMLNode> out;
    for (const XMLElement& e : element.descendantsIn(aNS, {"t", "br"}))
        if (e.isElement(aNS, "t") || Whitespace::isSpace(e)) out.push_back(e);
    return out;
}

namespace {

bool isLetter(char32_t c) { return u_isalpha(static_cast<UChar32>(c)) != 0; }
bool isNumeric(char32_t c)
{
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
bool isNameCharacter(char32_t c) { return isLetter(c) || isNumeric(c) || c == U'_' || c == U'.' || c == U'\''; }

std::u32string toUTF32(const std::string& utf8)
{
    const icu::UnicodeString s = text::toUtf16(utf8);
    std::u32string out;
    for (std::int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

std::string toUTF8(const std::u32string& s)
{
    icu::UnicodeString out;
    for (char32_t c : s) out.append(static_cast<UChar32>(c));
    return text::toUtf8(out);
}

struct Name {
    std::u32string text;
    std::size_t end = 0;
};

std::optional<Name> readName(const std::u32string& s, std::size_t at, std::u32string_view terminators)
{
    if (at >= s.size()) return std::nullopt;
    Name name;
    if (s[at] == U'\'') {
        std::size_t i = at + 1;
        while (i < s.size()) {
            if (s[i] == U'\'') {
                if (i + 1 < s.size() && s[i + 1] == U'\'') {
                    name.text.push_back(U'\'');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            name.text.push_back(s[i++]);
        }
        name.end = i;
        return name;
    }
    std::size_t i = at;
    while (i < s.size()) {
        const char32_t c = s[i];
        const bool stop = c == U'.' && terminators.find(U'.') != std::u32string_view::npos;
        if (!(isLetter(c) || isNumeric(c) || c == U'_' || (c == U'.' && !stop))) break;
        ++i;
    }
    if (i == at) return std::nullopt;
    name.text = s.substr(at, i - at);
    name.end = i;
    return name;
}

} // namespace

std::string renameSheets(const std::string& formula, const Renames& renames, std::u32string_view terminators,
                         std::u32string_view openers)
{
    const std::u32string s = toUTF32(formula);
    const bool spreadsheetForm = terminators.find(U'!') != std::u32string_view::npos;
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (c == U'"') {
            out.push_back(c);
            ++i;
            while (i < s.size()) {
                out.push_back(s[i]);
                if (s[i] == U'"') {
                    if (i + 1 < s.size() && s[i + 1] == U'"') {
                        out.push_back(s[i + 1]);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        const bool mayBegin = i == 0 || !isNameCharacter(s[i - 1])
            || openers.find(s[i - 1]) != std::u32string_view::npos;
        if (c == U'\'' || (mayBegin && (isLetter(c) || c == U'_'))) {
            if (auto name = readName(s, i, terminators)) {
                std::vector<std::u32string> parts;
                std::size_t e = name->end;
                if (spreadsheetForm) {
                    std::u32string piece;
                    for (char32_t ch : name->text) {
                        if (ch == U':') {
                            parts.push_back(piece);
                            piece.clear();
                        } else {
                            piece.push_back(ch);
                        }
                    }
                    parts.push_back(piece);
                    if (parts.size() == 1 && e < s.size() && s[e] == U':') {
                        if (auto second = readName(s, e + 1, terminators)) {
                            parts.push_back(second->text);
                            e = second->end;
                        }
                    }
                } else {
                    parts.push_back(name->text);
                }
                bool replaced = false;
                for (auto& part : parts) {
                    const auto found = renames.find(text::lowercase(toUTF8(part)));
                    if (found == renames.end()) continue;
                    part = toUTF32(found->second);
                    replaced = true;
                }
                if (replaced && e < s.size() && terminators.find(s[e]) != std::u32string_view::npos) {
                    out.push_back(U'\'');
                    for (std::size_t k = 0; k < parts.size(); ++k) {
                        if (k > 0) out.push_back(U':');
                        for (char32_t ch : parts[k]) {
                            out.push_back(ch);
                            if (ch == U'\'') out.push_back(U'\'');
                        }
                    }
                    out.push_back(U'\'');
                } else {
                    out.append(s, i, e - i);
                }
                i = e;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return toUTF8(out);
}

namespace {

std::string mapStrings(const std::string& formula, const std::function<std::string(const std::string&)>& transform)
{
    std::string out;
    std::size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        out.push_back(c);
        ++i;
        if (c != '"') continue;
        std::string literal;
        bool closed = false;
        while (i < formula.size()) {
            if (formula[i] == '"') {
                if (i + 1 < formula.size() && formula[i + 1] == '"') {
                    literal.push_back('"');
                    i += 2;
                    continue;
                }
                ++i;
                closed = true;
                break;
            }
            literal.push_back(formula[i++]);
        }
        if (!closed) {
            out += literal;
            break;
        }
        for (char ch : transform(literal)) {
            out.push_back(ch);
            if (ch == '"') out.push_back('"');
        }
        out.push_back('"');
    }
    return out;
}

} // namespace

std::string rewriteFormula(const std::string& formula, const Renames& renames, std::u32string_view terminators,
                           std::u32string_view openers, const TextRewriter& rewriter)
{
    const std::string renamed = renames.empty() ? formula : renameSheets(formula, renames, terminators, openers);
    return mapStrings(renamed, [&](const std::string& literal) { return rewriter.replace(literal).text; });
}

std::string uniqueSheetName(const std::string& name, std::set<std::string>& taken, std::size_t limit)
{
    std::string safe;
    for (char c : name) safe.push_back(std::string_view("[]:*?/\\").find(c) != std::string_view::npos ? '-' : c);
    const icu::UnicodeString wide = text::toUtf16(safe);
    const text::GraphemeIndex index(wide);
    auto prefix = [&](std::size_t characters) {
        if (characters >= index.count()) return wide;
        return icu::UnicodeString(wide, 0, *index.utf16Offset(characters));
    };
    const icu::UnicodeString base = limit == 0 ? wide : prefix(limit);
    std::string final = text::toUtf8(base);
    if (taken.count(text::lowercase(final)) != 0) {
        for (std::size_t k = 2;; ++k) {
            const std::string suffix = " " + std::to_string(k);
            const std::size_t keep = limit == 0 ? index.count() : (limit > suffix.size() ? limit - suffix.size() : 0);
            const icu::UnicodeString kept = text::GraphemeIndex(base).count() > keep ? prefix(keep) : base;
            const std::string candidate = text::toUtf8(kept) + suffix;
            if (taken.count(text::lowercase(candidate)) == 0) {
                final = candidate;
                break;
            }
        }
    }
    taken.insert(text::lowercase(final));
    return final;
}

} // namespace detail

using namespace detail;

std::int64_t replaceAttribute(const XMLElement& element, OptionalNS ns, std::string_view local,
                              const TextRewriter& rewriter)
{
    const auto attribute = element.attributeNode(ns, local);
    if (!attribute) return 0;
    const auto result = rewriter.replace(std::string_view(attribute->value()));
    if (result.count == 0) return 0;
    element.set(ns, local, result.text);
    return static_cast<std::int64_t>(result.count);
}

std::int64_t replaceText(const XMLNode& node, const TextRewriter& rewriter)
{
    const auto result = rewriter.replace(std::string_view(node.stringValue()));
    if (result.count == 0) return 0;
    node.setStringValue(result.text);
    return static_cast<std::int64_t>(result.count);
}

std::int64_t shapes(const XMLElement& element, const TextRewriter& rewriter)
{
    std::int64_t count = 0;
    for (const XMLElement& paragraph : element.descendants(aNS, "p")) count += across(rewriter, drawingNodes(paragraph));
    for (const XMLElement& e : element.descendants()) {
        const auto local = e.localName();
        if (!local || (*local != "docPr" && *local != "cNvPr")) continue;
        for (std::string_view attribute : {"descr", "title", "name"})
            count += replaceAttribute(e, std::nullopt, attribute, rewriter);
    }
    return count;
}

std::int64_t properties(Workspace& workspace, const TextRewriter& rewriter)
{
    std::optional<std::string> part;
    if (isOOXML(workspace.package.format))
        part = Properties::parts(workspace).core;
    else
        part = "meta.xml";
    if (!part) return 0;
    const auto root = rootOf(workspace, *part);
    if (!root) return 0;
    std::vector<XMLElement> elements{*root};
    for (const XMLElement& e : root->descendants()) elements.push_back(e);
    std::int64_t count = 0;
    for (const XMLElement& e : elements) {
        if (!e.childElements().empty()) continue;
        const auto n = replaceText(e, rewriter);
        if (n == 0) continue;
        count += n;
        workspace.touch(*part);
    }
    return count;
}

std::int64_t themeNames(Workspace& workspace, const TextRewriter& rewriter)
{
    static const std::set<std::string, std::less<>> named{"theme", "clrScheme", "fontScheme", "fmtScheme"};
    std::int64_t total = 0;
    const std::vector<std::string> names = workspace.package.partNames;
    for (const std::string& part : names) {
        const std::string lower = text::lowercase(part);
        if (lower.find("theme/") == std::string::npos || !endsWith(lower, ".xml")) continue;
        const auto root = rootOf(workspace, part);
        if (!root) continue;
        std::vector<XMLElement> elements{*root};
        for (const XMLElement& e : root->descendants()) elements.push_back(e);
        std::int64_t count = 0;
        for (const XMLElement& e : elements) {
            const auto local = e.localName();
            const auto uri = e.uri();
            if (!local || !uri || *uri != aNS || named.count(*local) == 0) continue;
            count += replaceAttribute(e, std::nullopt, "name", rewriter);
        }
        if (count == 0) continue;
        workspace.touch(part);
        total += count;
    }
    return total;
}

std::int64_t hyperlinks(Workspace& workspace, const TextRewriter& rewriter)
{
    std::int64_t total = 0;
    const std::vector<std::string> names = workspace.package.partNames;
    for (const std::string& part : names) {
        if (!endsWith(part, ".rels")) continue;
        const auto root = rootOf(workspace, part);
        if (!root) continue;
        for (const XMLElement& relationship : root->childElements()) {
            const auto type = relationship.value(std::nullopt, "Type");
            if (!type || *type != hyperlinkType) continue;
            const auto n = replaceAttribute(relationship, std::nullopt, "Target", rewriter);
            if (n == 0) continue;
            total += n;
            workspace.touch(part);
        }
    }
    return total;
}

} // namespace duzadezi::Pseudonymizer
