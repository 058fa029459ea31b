#include "tmpl/parse_tree.h"

#include "tmpl/quote.h"

namespace tarnholt::tmpl {
namespace {

void writeTo(const Node& n, std::string& sb);

void writeIdents(const std::vector<std::string>& ident, bool leadingDot, std::string& sb) {
    for (std::size_t i = 0; i < ident.size(); ++i) {
        if (i > 0 || leadingDot) sb += '.';
        sb += ident[i];
    }
}

void writePipe(const PipeNode& p, std::string& sb) {
    for (std::size_t i = 0; i < p.decl.size(); ++i) {
        if (i > 0) sb += ", ";
        writeTo(*p.decl[i], sb);
    }
    if (!p.decl.empty()) sb += " := ";
    for (std::size_t i = 0; i < p.cmds.size(); ++i) {
        if (i > 0) sb += " | ";
        writeTo(*p.cmds[i], sb);
    }
}

void writeTo(const Node& n, std::string& sb) {
    switch (n.type) {
        case NodeType::Text: sb += static_cast<const TextNode&>(n).text; return;
        case NodeType::Action:
            sb += "{{";
            writePipe(*static_cast<const ActionNode&>(n).pipe, sb);
            sb += "}}";
            return;
        case NodeType::Bool: sb += static_cast<const BoolNode&>(n).value ? "true" : "false"; return;
        case NodeType::Chain: {
            const auto& c = static_cast<const ChainNode&>(n);
            if (c.node->type == NodeType::Pipe) {
                sb += '(';
                writeTo(*c.node, sb);
                sb += ')';
            } else {
                writeTo(*c.node, sb);
            }
            for (const auto& f : c.fields) {
                sb += '.';
                sb += f;
            }
            return;
        }
        case NodeType::Command: {
            const auto& c = static_cast<const CommandNode&>(n);
            for (std::size_t i = 0; i < c.args.size(); ++i) {
                if (i > 0) sb += ' ';
                if (c.args[i]->type == NodeType::Pipe) {
                    sb += '(';
                    writeTo(*c.args[i], sb);
                    sb += ')';
                } else {
                    writeTo(*c.args[i], sb);
                }
            }
            return;
        }
        case NodeType::Dot: sb += '.'; return;
        case NodeType::Field: writeIdents(static_cast<const FieldNode&>(n).ident, true, sb); return;
        case NodeType::Identifier: sb += static_cast<const IdentifierNode&>(n).ident; return;
        case NodeType::If:
        case NodeType::Range:
        case NodeType::With: {
            const auto& b = static_cast<const BranchNode&>(n);
            sb += n.type == NodeType::If      ? "{{if "
                  : n.type == NodeType::Range ? "{{range "
                                              : "{{with ";
            writePipe(*b.pipe, sb);
            sb += "}}";
            writeTo(*b.list, sb);
            if (b.elseList) {
                sb += "{{else}}";
                writeTo(*b.elseList, sb);
            }
            sb += "{{end}}";
            return;
        }
        case NodeType::List:
            for (const auto& child : static_cast<const ListNode&>(n).nodes) writeTo(*child, sb);
            return;
        case NodeType::Nil: sb += "nil"; return;
        case NodeType::Number: sb += static_cast<const NumberNode&>(n).text; return;
        case NodeType::Pipe: writePipe(static_cast<const PipeNode&>(n), sb); return;
        case NodeType::String: sb += static_cast<const StringNode&>(n).quoted; return;
        case NodeType::Template: {
            const auto& t = static_cast<const TemplateNode&>(n);
            sb += "{{template ";
            sb += QuoteString(t.name);
            if (t.pipe) {
                sb += ' ';
                writePipe(*t.pipe, sb);
            }
            sb += "}}";
            return;
        }
        case NodeType::Variable:
            writeIdents(static_cast<const VariableNode&>(n).ident, false, sb);
            return;
        case NodeType::Break: sb += "{{break}}"; return;
        case NodeType::Continue: sb += "{{continue}}"; return;
        case NodeType::End: sb += "{{end}}"; return;
        case NodeType::Else: sb += "{{else}}"; return;
    }
}

}  // namespace

std::string NodeString(const Node& n) {
    std::string sb;
    writeTo(n, sb);
    return sb;
}

}  // namespace tarnholt::tmpl
