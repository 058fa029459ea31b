// What the window shell owns rather than any screen: dragging the frameless
// window by its background, and keeping the browser's context menu to the
// places where it is of use (text fields, selections, marked areas).

// Inputs whose value is not text a person edits or selects.
const nonTextInputs = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'hidden',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

function asElement(target: EventTarget | null): Element | null {
  const node = target as Node | null;
  if (!node || typeof node.nodeType !== 'number') return null;
  if (node.nodeType === 1) return node as Element;
  return node.parentElement;
}

function customProperty(element: Element, name: string): string {
  const view = element.ownerDocument.defaultView;
  if (!view) return '';
  return view.getComputedStyle(element).getPropertyValue(name).trim();
}

// The page's style sheet marks drag areas; custom properties inherit, so the
// target's computed value already reflects its ancestors.
export function startsDrag(event: Pick<MouseEvent, 'button' | 'target'>): boolean {
  if (event.button !== 0) return false;
  const element = asElement(event.target);
  return element !== null && customProperty(element, '--shell-draggable') === 'drag';
}

function isTextField(element: Element): element is HTMLInputElement | HTMLTextAreaElement {
  if (element.tagName === 'TEXTAREA') return true;
  return element.tagName === 'INPUT' && !nonTextInputs.has((element as HTMLInputElement).type);
}

function holdsSelection(field: HTMLInputElement | HTMLTextAreaElement): boolean {
  try {
    return field.selectionStart !== null && field.selectionStart !== field.selectionEnd;
  } catch {
    return false; // input types without a selection throw in older engines
  }
}

export function allowsContextMenu(target: EventTarget | null, document: Document): boolean {
  const selection = document.getSelection?.()?.toString() ?? '';
  if (selection !== '') return true;
  const element = asElement(target);
  if (!element) return false;
  if (customProperty(element, '--default-contextmenu') === 'show') return true;
  if ((element as HTMLElement).isContentEditable) return true;
  if (isTextField(element)) return !(element.readOnly || element.disabled) || holdsSelection(element);
  return false;
}

export interface PageBehaviourHooks {
  // Called on a press that should move the window; the runtime decides
  // whether the current transport can.
  drag(): void;
}

export function installPageBehaviour(document: Document, hooks: PageBehaviourHooks): void {
  document.addEventListener('mousedown', (event) => {
    if (startsDrag(event)) hooks.drag();
  });
  document.addEventListener('contextmenu', (event) => {
    if (!allowsContextMenu(event.target, document)) event.preventDefault();
  });
}
