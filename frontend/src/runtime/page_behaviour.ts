// What the window shell owns rather than any screen: dragging the frameless
// window by its background, and keeping the browser's context menu to the
// places where it is of use (text fields, selections, marked areas).
//
// A press on a drag area is an ordinary click until the pointer, with the
// button held, leaves the system's drag threshold: only then is the window
// asked to move. Asking at the press would hand the pointer to the window
// manager, and the page would never see the release that makes the click.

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

function pixels(element: Element, property: string): number {
  return parseFloat(customProperty(element, property)) || 0;
}

// A press on a scroll bar belongs to the scroll bar. The bar lies between an
// element's client box and its border; the window's own bar lies past the
// root element's client box.
export function onScrollbar(event: Pick<MouseEvent, 'clientX' | 'clientY' | 'target'>): boolean {
  const element = asElement(event.target);
  if (!element) return false;
  const root = element.ownerDocument.documentElement;
  const view = element.ownerDocument.defaultView;
  if (view && view.innerWidth > root.clientWidth && root.clientWidth > 0 && event.clientX >= root.clientWidth)
    return true;
  if (view && view.innerHeight > root.clientHeight && root.clientHeight > 0 && event.clientY >= root.clientHeight)
    return true;
  if (!(element instanceof HTMLElement)) return false;
  const box = element.getBoundingClientRect();
  const right = pixels(element, 'border-right-width');
  const bottom = pixels(element, 'border-bottom-width');
  const barWidth = element.offsetWidth - element.clientWidth - element.clientLeft - right;
  const barHeight = element.offsetHeight - element.clientHeight - element.clientTop - bottom;
  const innerRight = box.left + element.clientLeft + element.clientWidth;
  const innerBottom = box.top + element.clientTop + element.clientHeight;
  if (barWidth > 0 && event.clientX >= innerRight && event.clientX < box.right - right) return true;
  return barHeight > 0 && event.clientY >= innerBottom && event.clientY < box.bottom - bottom;
}

// The shell says how far, in device pixels, the pointer may wander before a
// press becomes a drag (the system's own setting); without a word from it the
// common desktop default holds.
const defaultDragThreshold = 4;

function dragThreshold(document: Document): number {
  const given = Number(document.documentElement.dataset.dragThreshold);
  return Number.isFinite(given) && given >= 0 ? given : defaultDragThreshold;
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

// Whether a point lies on the selected text itself, not merely somewhere on a
// page that holds a selection.
function overSelection(document: Document, x: number, y: number): boolean {
  const selection = document.getSelection?.();
  if (!selection || selection.isCollapsed || selection.toString() === '') return false;
  for (let i = 0; i < selection.rangeCount; i++) {
    for (const rect of Array.from(selection.getRangeAt(i).getClientRects())) {
      if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) return true;
    }
  }
  return false;
}

export function allowsContextMenu(
  event: Pick<MouseEvent, 'clientX' | 'clientY' | 'target'>,
  document: Document,
): boolean {
  if (overSelection(document, event.clientX, event.clientY)) return true;
  const element = asElement(event.target);
  if (!element) return false;
  if (customProperty(element, '--default-contextmenu') === 'show') return true;
  if ((element as HTMLElement).isContentEditable) return true;
  if (isTextField(element)) return !(element.readOnly || element.disabled) || holdsSelection(element);
  return false;
}

export interface PageBehaviourHooks {
  // Called once the pointer has carried a press on a drag area past the
  // threshold, button still held; the runtime decides whether the current
  // transport can move the window.
  drag(): void;
}

export function installPageBehaviour(document: Document, hooks: PageBehaviourHooks): void {
  // Where a press that may become a drag began, in device pixels.
  let pressedAt: { x: number; y: number } | null = null;
  const scale = () => document.defaultView?.devicePixelRatio || 1;

  document.addEventListener('mousedown', (event) => {
    pressedAt = null;
    if (!startsDrag(event) || onScrollbar(event)) return;
    pressedAt = { x: event.screenX * scale(), y: event.screenY * scale() };
  });
  document.addEventListener('mousemove', (event) => {
    if (!pressedAt) return;
    // A release the page never saw (outside the window, say) ends the press.
    if ((event.buttons & 1) === 0) {
      pressedAt = null;
      return;
    }
    const threshold = dragThreshold(document);
    const dx = Math.abs(event.screenX * scale() - pressedAt.x);
    const dy = Math.abs(event.screenY * scale() - pressedAt.y);
    if (dx <= threshold && dy <= threshold) return;
    pressedAt = null;
    hooks.drag();
  });
  const forget = () => {
    pressedAt = null;
  };
  document.addEventListener('mouseup', forget);
  document.defaultView?.addEventListener('blur', forget);
  document.addEventListener('contextmenu', (event) => {
    if (!allowsContextMenu(event, document)) event.preventDefault();
  });
}
