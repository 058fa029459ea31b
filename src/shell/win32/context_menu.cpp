/*
 * Edits the runtime's own menu item list in place before the menu is shown. NarrowContextMenu
 * first removes what Keeps rejects, then adds the missing copy and select-all commands, and last
 * lets TidySeparators clear up the dividers that the removals left bare. Items are recognised by
 * name and kind, read through FactsOf. Failed calls into the runtime fall back to harmless
 * defaults, so the menu may end up less complete but the pass still runs on.
 */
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

// The defaults describe a nameless command, which is what a failed read looks like: not a
// separator, and on no list of kept names.
struct ItemFacts {
    std::string name;
    int32_t kind = wv2::kContextMenuItemKindCommand;
};

ItemFacts FactsOf(wv2::ICoreWebView2ContextMenuItem* item) {
    ItemFacts facts;
    LPWSTR name = nullptr;
    // The runtime allocates the string and the caller frees it; CoTaskMemFree accepts null, so the
    // failed case needs no branch.
    if (SUCCEEDED(item->get_Name(&name)) && name) facts.name = platform::Utf8(name);
    ::CoTaskMemFree(name);
    item->get_Kind(&facts.kind);
    return facts;
}

// A list of what may stay, so an item the runtime adds in future is dropped until it is named
// here.
bool Keeps(const ItemFacts& item, bool developer_tools) {
    if (item.kind == wv2::kContextMenuItemKindSeparator) return true;  // tidied afterwards
    if (item.name == "inspectElement") return developer_tools;
    for (std::string_view name : kEditingItems)
        if (item.name == name) return true;
    return false;
}

// A failed call leaves zero, which ends the callers' loops at once.
UINT32 CountOf(wv2::ICoreWebView2ContextMenuItemCollection* items) {
    UINT32 count = 0;
    items->get_Count(&count);
    return count;
}

ItemFacts FactsAt(wv2::ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
    ComPtr<wv2::ICoreWebView2ContextMenuItem> item;
    if (FAILED(items->GetValueAtIndex(index, item.Put())) || !item) return {};
    return FactsOf(item.Get());
}

bool IsSeparator(wv2::ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
    return FactsAt(items, index).kind == wv2::kContextMenuItemKindSeparator;
}

// No separator first, last or next to another.
void TidySeparators(wv2::ICoreWebView2ContextMenuItemCollection* items) {
    // Counting the menu's top edge as a separator removes a leading one by the same rule as a
    // doubled one. Separator, copy, separator, separator, paste, separator becomes copy,
    // separator, paste, with the last one taken off after the loop.
    bool previous_was_separator = true;
    for (UINT32 i = 0; i < CountOf(items);) {
        const bool separator = IsSeparator(items, i);
        if (separator && previous_was_separator) {
            // The next item moves into this index, so i stays where it is.
            items->RemoveValueAtIndex(i);
            continue;
        }
        previous_was_separator = separator;
        ++i;
    }
    if (const UINT32 n = CountOf(items); n > 0 && IsSeparator(items, n - 1))
        items->RemoveValueAtIndex(n - 1);
}

// Gives an empty pointer when there is no environment or the creation fails; callers then leave
// the command out.
ComPtr<wv2::ICoreWebView2ContextMenuItem> NewCommand(
    const ComPtr<wv2::ICoreWebView2Environment9>& environment, const wchar_t* label) {
    ComPtr<wv2::ICoreWebView2ContextMenuItem> item;
    if (environment)
        environment->CreateContextMenuItem(label, nullptr, wv2::kContextMenuItemKindCommand,
                                           item.Put());
    return item;
}

}  // namespace

void NarrowContextMenu(wv2::ICoreWebView2ContextMenuRequestedEventArgs* args,
                       const ComPtr<wv2::ICoreWebView2Environment9>& environment,
                       const ComPtr<wv2::ICoreWebView2>& view, bool developer_tools) {
    ComPtr<wv2::ICoreWebView2ContextMenuItemCollection> items;
    if (FAILED(args->get_MenuItems(items.Put())) || !items) return;
    bool copy = false, select_all = false;
    // Walks from the end so that a removal shifts only items already visited. With three items i
    // takes 2, 1, 0, and the test before the decrement keeps the unsigned index from wrapping on
    // an empty list.
    for (UINT32 i = CountOf(items.Get()); i-- > 0;) {
        ComPtr<wv2::ICoreWebView2ContextMenuItem> item;
        // An item that cannot be read stays in the menu.
        if (FAILED(items->GetValueAtIndex(i, item.Put())) || !item) continue;
        const ItemFacts facts = FactsOf(item.Get());
        if (!Keeps(facts, developer_tools)) {
            items->RemoveValueAtIndex(i);
            continue;
        }
        copy = copy || facts.name == "copy";
        select_all = select_all || facts.name == "selectAll";
    }
    // The runtime leaves copy out when nothing is selected: shown disabled,
    // as a browser shows it, so the menu reads the same everywhere.
    UINT32 after_copy = 0;
    if (copy) {
        // Positions are final only after the removals, so copy is looked up again here. Found at
        // index 2, it gives 3, the place right behind it.
        for (UINT32 i = 0; i < CountOf(items.Get()); ++i)
            if (FactsAt(items.Get(), i).name == "copy") after_copy = i + 1;
    } else if (auto item = NewCommand(environment, L"Копировать")) {
        item->put_IsEnabled(FALSE);
        // If the insertion fails, after_copy stays 0 and select-all goes to the top.
        if (SUCCEEDED(items->InsertValueAtIndex(0, item.Get()))) after_copy = 1;
    }
    if (!select_all) {
        if (auto item = NewCommand(environment, L"Выделить всё")) {
            wv2::EventRegistrationToken token{};
            // The lambda's own ComPtr copy keeps the view alive for as long as the handler exists.
            // The temporary from MakeHandler drops its reference at the end of this statement,
            // when the item has taken its own.
            item->add_CustomItemSelected(
                MakeHandler<wv2::ICustomItemSelectedHandler>([view](
                                                                 wv2::ICoreWebView2ContextMenuItem*,
                                                                 IUnknown*) {
                    if (view) view->ExecuteScript(L"document.execCommand('selectAll')", nullptr);
                    return S_OK;
                }).Get(),
                &token);
            items->InsertValueAtIndex(after_copy, item.Get());
        }
    }
    TidySeparators(items.Get());
    // Marking the event handled keeps the runtime from opening an empty menu.
    if (CountOf(items.Get()) == 0) args->put_Handled(TRUE);
}

}  // namespace tarnholt::shell::win32
