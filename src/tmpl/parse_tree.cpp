/*
 * Writes a parse-tree node back as template text by walking the tree and appending to one string
 * in source order. WriteTo switches on the node's type tag and casts to the matching struct, so
 * the tag must agree with the node's real class. It calls itself for children and WritePipe for
 * pipelines, which calls WriteTo in turn. Delimiters are written plainly, without trim markers.
 */
#include "tmpl/parse_tree.h"

#include "tmpl/quote.h"

namespace tarnholt::tmpl {
namespace {

void WriteTo(const Node& n, std::string& sb);

// Fields {"a", "b"} with leading_dot give ".a.b"; a variable {"$x", "a"} without it gives "$x.a".
void WriteIdents(const std::vector<std::string>& ident, bool leading_dot, std::string& sb) {
    for (std::size_t i = 0; i < ident.size(); ++i) {
        if (i > 0 || leading_dot) sb += '.';
        sb += ident[i];
    }
}

void WritePipe(const PipeNode& p, std::string& sb) {
    for (std::size_t i = 0; i < p.decl.size(); ++i) {
        if (i > 0) sb += ", ";
        WriteTo(*p.decl[i], sb);
    }
    if (!p.decl.empty()) sb += " := ";
    for (std::size_t i = 0; i < p.cmds.size(); ++i) {
        if (i > 0) sb += " | ";
        WriteTo(*p.cmds[i], sb);
    }
}

// The switch has no default, so a NodeType added without a case here writes nothing.
void WriteTo(const Node& n, std::string& sb) {
    switch (n.type) {
        case NodeType::kText: sb += static_cast<const TextNode&>(n).text; return;
        case NodeType::kAction:
            sb += "{{";
            WritePipe(*static_cast<const ActionNode&>(n).pipe, sb);
            sb += "}}";
            return;
        case NodeType::kBool:
            sb += static_cast<const BoolNode&>(n).value ? "true" : "false";
            return;
        case NodeType::kChain: {
            const auto& c = static_cast<const ChainNode&>(n);
            // The kPipe case writes no parentheses, so the parent adds them. Without them "(a |
            // b).C" would come back as "a | b.C", which means something else.
            if (c.node->type == NodeType::kPipe) {
                sb += '(';
                WriteTo(*c.node, sb);
                sb += ')';
            } else {
                WriteTo(*c.node, sb);
            }
            for (const auto& f : c.fields) {
                sb += '.';
                sb += f;
            }
            return;
        }
        case NodeType::kCommand: {
            const auto& c = static_cast<const CommandNode&>(n);
            for (std::size_t i = 0; i < c.args.size(); ++i) {
                if (i > 0) sb += ' ';
                // A pipeline argument needs its parentheses too: "f (g x)" would otherwise read as
                // f with two arguments.
                if (c.args[i]->type == NodeType::kPipe) {
                    sb += '(';
                    WriteTo(*c.args[i], sb);
                    sb += ')';
                } else {
                    WriteTo(*c.args[i], sb);
                }
            }
            return;
        }
        case NodeType::kDot: sb += '.'; return;
        case NodeType::kField:
            WriteIdents(static_cast<const FieldNode&>(n).ident, true, sb);
            return;
        case NodeType::kIdentifier: sb += static_cast<const IdentifierNode&>(n).ident; return;
        case NodeType::kIf:
        case NodeType::kRange:
        case NodeType::kWith: {
            const auto& b = static_cast<const BranchNode&>(n);
            sb += n.type == NodeType::kIf      ? "{{if "
                  : n.type == NodeType::kRange ? "{{range "
                                               : "{{with ";
            WritePipe(*b.pipe, sb);
            sb += "}}";
            WriteTo(*b.list, sb);
            // else_list may be null. An else branch holding another if is written in full, as
            // "{{else}}{{if x}}y{{end}}{{end}}", since each branch node closes itself.
            if (b.else_list) {
                sb += "{{else}}";
                WriteTo(*b.else_list, sb);
            }
            sb += "{{end}}";
            return;
        }
        case NodeType::kList:
            for (const auto& child : static_cast<const ListNode&>(n).nodes) WriteTo(*child, sb);
            return;
        case NodeType::kNil: sb += "nil"; return;
        case NodeType::kNumber: sb += static_cast<const NumberNode&>(n).text; return;
        case NodeType::kPipe: WritePipe(static_cast<const PipeNode&>(n), sb); return;
        case NodeType::kString: sb += static_cast<const StringNode&>(n).quoted; return;
        case NodeType::kTemplate: {
            const auto& t = static_cast<const TemplateNode&>(n);
            sb += "{{template ";
            // The name is quoted on the way out, unlike a string node, which carries its quoted
            // form beside the text.
            sb += QuoteString(t.name);
            if (t.pipe) {
                sb += ' ';
                WritePipe(*t.pipe, sb);
            }
            sb += "}}";
            return;
        }
        case NodeType::kVariable:
            WriteIdents(static_cast<const VariableNode&>(n).ident, false, sb);
            return;
        case NodeType::kBreak: sb += "{{break}}"; return;
        case NodeType::kContinue: sb += "{{continue}}"; return;
        case NodeType::kEnd: sb += "{{end}}"; return;
        case NodeType::kElse: sb += "{{else}}"; return;
    }
}

}  // namespace

// Each call walks the whole subtree and builds a new string; nothing is cached in the node.
std::string NodeString(const Node& n) {
    std::string sb;
    WriteTo(n, sb);
    return sb;
}

}  // namespace tarnholt::tmpl
