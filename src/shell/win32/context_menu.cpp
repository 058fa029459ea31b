#include "shell/win32/context_menu.h"

#include <objbase.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/utf16_win.h"

namespace tarnholt::shell::win32 {
namespace {

// The runtime names its items by their English labels in lower camel case.
constexpr std::array<std::string_view, 10> kEditingItems = {"undo",       "redo",
                                                            "cut",        "copy",
                                                            "paste",      "pasteAndMatchStyle",
                                                            "selectAll",  "emoji",
                                                            "spellCheck", "copyLinkLocation"};

struct ItemFacts {
    std::string name;
    int32_t kind = wv2::kContextMenuItemKindCommand;
};

ItemFacts factsOf(wv2::ICoreWebView2ContextMenuItem* item) {
    ItemFacts facts;
    LPWSTR name = nullptr;
    if (SUCCEEDED(item->get_Name(&name)) && name) facts.name = platform::Utf8(name);
    ::CoTaskMemFree(name);
    item->get_Kind(&facts.kind);
    return facts;
}

bool keeps(const ItemFacts& item, bool developerTools) {
    if (item.kind == wv2::kContextMenuItemKindSeparator) return true;  // tidied afterwards
    if (item.name == "inspectElement") return developerTools;
    for (std::string_view name : kEditingItems)
        if (item.name == name) return true;
    return false;
}

UINT32 countOf(wv2::ICoreWebView2ContextMenuItemCollection* items) {
    UINT32 count = 0;
    items->get_Count(&count);
    return count;
}

ItemFacts factsAt(wv2::ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
    ComPtr<wv2::ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(index, item.put())) || !item) return {};
    return factsOf(item.get());
}

bool isSeparator(wv2::ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
    return factsAt(items, index).kind == wv2::kContextMenuItemKindSeparator;
}

// No separator first, last or next to another.
void tidySeparators(wv2::ICoreWebView2ContextMenuItemCollection* items) {
    bool previousWasSeparator = true;
    for (UINT32 i = 0; i < countOf(items);) {
        const bool separator = isSeparator(items, i);
        if (separator && previousWasSeparator) {
            items->RemoveValueAtIndex(i);
            continue;
        }
        previousWasSeparator = separator;
        ++i;
    }
    if (const UINT32 n = countOf(items); n > 0 && isSeparator(items, n - 1))
        items->RemoveValueAtIndex(n - 1);
}

ComPtr<wv2::ICoreWebView2ContextMenuItem> newCommand(
    const ComPtr<wv2::ICoreWebView2Environment9>& environment, const wchar_t* label) {
    ComPtr<wv2::ICoreWebView2ContextMenuItem> item;
    if (environment)
        environment->CreateContextMenuItem(label, nullptr, wv2::kContextMenuItemKindCommand,
                                           item.put());
    return item;
}

}  // namespace

void NarrowContextMenu(wv2::ICoreWebView2ContextMenuRequestedEventArgs* args,
                       const ComPtr<wv2::ICoreWebView2Environment9>& environment,
                       const ComPtr<wv2::ICoreWebView2>& view, bool developerTools) {
    ComPtr<wv2::ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.put())) || !items) return;
    bool copy = false, selectAll = false;
    for (UINT32 i = countOf(items.get()); i-- > 0;) {
        ComPtr<wv2::ICoreWebView2ContextMenuItem> item;
        if (FAILED(items->GetValueAtIndex(i, item.put())) || !item) continue;
        const ItemFacts facts = factsOf(item.get());
        if (!keeps(facts, developerTools)) {
            items->RemoveValueAtIndex(i);
            continue;
        }
        copy = copy || facts.name == "copy";
        selectAll = selectAll || facts.name == "selectAll";
    }
    // The runtime leaves copy out when nothing is selected: shown disabled,
    // as a browser shows it, so the menu reads the same everywhere.
    UINT32 afterCopy = 0;
    if (copy) {
        for (UINT32 i = 0; i < countOf(items.get()); ++i)
            if (factsAt(items.get(), i).name == "copy") afterCopy = i + 1;
    } else if (auto item = newCommand(environment, L"Копировать")) {
        item->put_IsEnabled(FALSE);
        if (SUCCEEDED(items->InsertValueAtIndex(0, item.get()))) afterCopy = 1;
    }
    if (!selectAll) {
        if (auto item = newCommand(environment, L"Выделить всё")) {
            wv2::EventRegistrationToken token{};
            item->add_CustomItemSelected(
                MakeHandler<wv2::ICustomItemSelectedHandler>([view](
                                                                 wv2::ICoreWebView2ContextMenuItem*,
                                                                 IUnknown*) {
                    if (view) view->ExecuteScript(L"document.execCommand('selectAll')", nullptr);
                    return S_OK;
                }).get(),
                &token);
            items->InsertValueAtIndex(afterCopy, item.get());
        }
    }
    tidySeparators(items.get());
    if (countOf(items.get()) == 0) args->put_Handled(TRUE);
}

}  // namespace tarnholt::shell::win32
