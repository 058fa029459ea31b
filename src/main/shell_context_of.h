// The entry's seam between the core and a front: the core asks for events,
// quitting and coming forward; each front offers them under the same names.
#pragma once

#include "app/shell_context.h"

namespace tarnholt::startup {

template <class Front>
class ShellContextOf final : public app::ShellContext {
public:
    explicit ShellContextOf(Front& front) : front_(front) {}
    void Emit(const std::string& event, const nlohmann::json& values) override {
        front_.Emit(event, values);
    }
    void Quit() override { front_.Quit(); }
    void ToForeground() override { front_.ToForeground(); }

private:
    Front& front_;
};

}  // namespace tarnholt::startup
