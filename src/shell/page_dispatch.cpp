/*
 * Parses one page message and sends it one of two ways by its method's prefix: shell operations
 * run on the calling thread and are answered before the return, bridge calls run on a detached
 * thread and are answered from there, so replies may come out of order.
 */
#include "shell/page_dispatch.h"

#include <thread>

#include "logger/logger.h"
#include "shell/page_message.h"

namespace tarnholt::shell {
namespace {

void RunShellOperation(const PageCall& call, const ShellOperations& shell) {
    if (call.method == "shell:minimise") {
        if (shell.minimise) shell.minimise();
    } else if (call.method == "shell:quit") {
        if (shell.quit) shell.quit();
    } else if (call.method == "shell:open") {
        // Without a string as first argument nothing is opened, but the page still gets its reply.
        if (call.args.is_array() && !call.args.empty() && call.args[0].is_string() && shell.open)
            shell.open(call.args[0].get<std::string>());
    } else if (call.method == "shell:drag") {
        if (shell.drag) shell.drag();
    } else {
        TLOG("unknown shell operation {}", call.method);
    }
}

}  // namespace

void DispatchPageMessage(const std::string& text, const bridge::BridgeTable& bridge,
                         const ShellOperations& shell,
                         const std::function<void(std::string)>& reply) {
    auto call = ParsePageCall(text);
    if (!call) {
        TLOG("page message refused: {}", call.error());
        // No reply is sent: without a parsed call there is no id to answer to.
        return;
    }
    if (call->method.starts_with(kShellMethodPrefix)) {
        RunShellOperation(*call, shell);
        reply(ReplyMessage(call->id, bridge::BridgeReply{}));
        return;
    }
    // Every call runs on a task of its own; a slow one blocks only itself.
    std::thread([&bridge, reply, call = std::move(*call)] {
        reply(ReplyMessage(call.id, bridge.Call(call.method, call.args)));
    }).detach();
}

}  // namespace tarnholt::shell
