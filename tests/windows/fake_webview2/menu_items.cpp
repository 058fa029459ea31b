// Context menu items and their collection: the runtime's default menus, items
// the client makes through Environment9, and the choosing of custom items.
#include "session.h"
#include "slots.h"

namespace fake_webview2 {
namespace {

// Views an object's untyped data as T with no check, so each slot function must name the struct
// its own kind of object was made with: MenuItemData for an item, MenuItemsData for a collection.
template <class T>
T& Data(ComObj* self) {
    return *static_cast<T*>(self->data);
}

// The separator value of COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND; RuntimeItem gives its other items 0,
// the command kind.
constexpr int kSeparator = 3;

// ---- ICoreWebView2ContextMenuItem -------------------------------------------

HRESULT STDMETHODCALLTYPE ItemGetName(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_Name");
    return OutString(out, std::wstring_view(Data<MenuItemData>(self).name));
}
HRESULT STDMETHODCALLTYPE ItemGetLabel(ComObj* self, LPWSTR* out) {
    FAKE_ENTER(self, "get_Label");
    return OutString(out, std::wstring_view(Data<MenuItemData>(self).label));
}
HRESULT STDMETHODCALLTYPE ItemGetKind(ComObj* self, int* out) {
    FAKE_ENTER(self, "get_Kind");
    if (!out) return E_POINTER;
    *out = Data<MenuItemData>(self).kind;
    return S_OK;
}
// Takes any BOOL as given: get_IsEnabled and DescribeMenu both count every non-zero value as
// enabled.
HRESULT STDMETHODCALLTYPE ItemPutIsEnabled(ComObj* self, BOOL enabled) {
    FAKE_ENTER(self, "put_IsEnabled");
    Data<MenuItemData>(self).enabled = enabled;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ItemGetIsEnabled(ComObj* self, BOOL* out) {
    FAKE_ENTER(self, "get_IsEnabled");
    return OutBool(out, Data<MenuItemData>(self).enabled != FALSE);
}
HRESULT STDMETHODCALLTYPE ItemAddCustomItemSelected(ComObj* self, IUnknown* handler, Token* token) {
    FAKE_ENTER(self, "add_CustomItemSelected");
    if (!handler || !token) return E_INVALIDARG;
    Session& s = Of(self);
    auto& item = Data<MenuItemData>(self);
    // Client-made items carry the name "custom". For another item the mistake is only recorded:
    // the handler is still registered and the call succeeds.
    if (item.name != L"custom")
        NoteError(s, "add_CustomItemSelected on an item the client did not make");
    HandlerAnswers(s, handler, iid::kCustomItemSelectedHandler, "CustomItemSelected");
    // The list holds a raw pointer that ChooseCustomItems calls later, so it needs a reference of
    // its own; the client may drop its own as soon as this returns.
    handler->AddRef();
    item.selected_handlers.push_back(handler);
    // The counter belongs to the session, so tokens differ between items of the same session too.
    token->value = s.next_token++;
    return S_OK;
}

// ---- ICoreWebView2ContextMenuItemCollection ----------------------------------

HRESULT STDMETHODCALLTYPE ItemsGetCount(ComObj* self, UINT32* out) {
    FAKE_ENTER(self, "get_Count");
    if (!out) return E_POINTER;
    *out = static_cast<UINT32>(Data<MenuItemsData>(self).items.size());
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ItemsGetValueAtIndex(ComObj* self, UINT32 index, ComObj** out) {
    FAKE_ENTER(self, "GetValueAtIndex");
    auto& items = Data<MenuItemsData>(self).items;
    if (!out) return E_POINTER;
    if (index >= items.size()) return E_INVALIDARG;
    *out = items[index];
    // A COM out parameter hands the caller its own reference, so the item stays usable after it is
    // removed from this collection.
    AddRefSlot(*out);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ItemsRemoveValueAtIndex(ComObj* self, UINT32 index) {
    FAKE_ENTER(self, "RemoveValueAtIndex");
    auto& items = Data<MenuItemsData>(self).items;
    if (index >= items.size()) return E_INVALIDARG;
    // Gives up the collection's reference before the pointer is erased; erasing alone would leak
    // it. Later items then move down one index.
    ReleaseSlot(items[index]);
    items.erase(items.begin() + index);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ItemsInsertValueAtIndex(ComObj* self, UINT32 index, ComObj* item) {
    FAKE_ENTER(self, "InsertValueAtIndex");
    auto& items = Data<MenuItemsData>(self).items;
    // Unlike removal, an index equal to the size is valid and appends: with 9 items, 9 is accepted
    // and 10 is refused.
    if (!item || index > items.size()) return E_INVALIDARG;
    // DescribeMenu and ChooseCustomItems read each entry as MenuItemData, so an object of another
    // type must not get in.
    if (item->type->name != ContextMenuItemSlots::kName) {
        NoteError(Of(self), "InsertValueAtIndex with an object that is not a menu item");
        return E_INVALIDARG;
    }
    AddRefSlot(item);
    items.insert(items.begin() + index, item);
    return S_OK;
}

// The name doubles as the label. Wrapping the literal in a wstring_view makes the test compare
// text, not pointers.
ComObj* RuntimeItem(Session& s, const wchar_t* name) {
    auto* data =
        new MenuItemData{name, name, name == std::wstring_view(L"separator") ? kSeparator : 0};
    return NewMenuItem(s, data);
}

}  // namespace

ComObj* NewMenuItem(Session& s, MenuItemData* data) {
    using I = ContextMenuItemSlots;
    static const auto kVtbl = MakeVtable<I>({
        {I::kGetName, AsSlot(&ItemGetName)},
        {I::kGetLabel, AsSlot(&ItemGetLabel)},
        {I::kGetKind, AsSlot(&ItemGetKind)},
        {I::kPutIsEnabled, AsSlot(&ItemPutIsEnabled)},
        {I::kGetIsEnabled, AsSlot(&ItemGetIsEnabled)},
        {I::kAddCustomItemSelected, AsSlot(&ItemAddCustomItemSelected)},
    });
    // The type points into the table above, so both are static: built on the first call, then
    // shared by each item made later.
    static const ObjType kType{I::kName, kVtbl.data(), &iid::kContextMenuItem, 1};
    return NewObject(kType, s, data);
}

ComObj* NewDefaultMenu(Session& s, bool editable) {
    using C = ContextMenuItemCollectionSlots;
    static const auto kVtbl = MakeVtable<C>({
        {C::kGetCount, AsSlot(&ItemsGetCount)},
        {C::kGetValueAtIndex, AsSlot(&ItemsGetValueAtIndex)},
        {C::kRemoveValueAtIndex, AsSlot(&ItemsRemoveValueAtIndex)},
        {C::kInsertValueAtIndex, AsSlot(&ItemsInsertValueAtIndex)},
    });
    static const ObjType kType{C::kName, kVtbl.data(), &iid::kContextMenuItemCollection, 1};
    static constexpr const wchar_t* kPage[] = {L"back",         L"forward",   L"reload",
                                               L"separator",    L"saveAs",    L"print",
                                               L"createQrCode", L"separator", L"inspectElement"};
    static constexpr const wchar_t* kEditable[] = {
        L"undo",      L"redo",          L"separator",          L"cut",
        L"copy",      L"paste",         L"pasteAndMatchStyle", L"selectAll",
        L"separator", L"inspectElement"};
    // Items are made anew for each menu, so what the client disables or removes in one does not
    // show in the next.
    auto* data = new MenuItemsData;
    if (editable) {
        for (const wchar_t* name : kEditable) data->items.push_back(RuntimeItem(s, name));
    } else {
        for (const wchar_t* name : kPage) data->items.push_back(RuntimeItem(s, name));
    }
    return NewObject(kType, s, data);
}

// Client items share one name, so the label tells them apart: a disabled one labelled Copy link
// reads "custom:Copy link (disabled)".
std::vector<std::string> DescribeMenu(ComObj* menu) {
    std::vector<std::string> out;
    for (ComObj* item : Data<MenuItemsData>(menu).items) {
        const auto& d = Data<MenuItemData>(item);
        std::string text =
            d.name == L"custom" ? "custom:" + Utf8(d.label.c_str()) : Utf8(d.name.c_str());
        if (!d.enabled) text += " (disabled)";
        out.push_back(std::move(text));
    }
    return out;
}

// Selects by registered handlers, not by name, passing the item as sender and null as the
// arguments. An item without handlers is passed over.
void ChooseCustomItems(ComObj* menu) {
    for (ComObj* item : Data<MenuItemsData>(menu).items)
        for (IUnknown* handler : Data<MenuItemData>(item).selected_handlers)
            CallClient(handler, kHandlerInvoke, reinterpret_cast<IUnknown*>(item),
                       static_cast<IUnknown*>(nullptr));
}

}  // namespace fake_webview2
