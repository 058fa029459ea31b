import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installPageBehaviour } from './page_behaviour';

const drag = vi.fn();

beforeAll(() => installPageBehaviour(document, { drag }));

afterEach(() => {
  document.body.innerHTML = '';
  document.getSelection()?.removeAllRanges();
  drag.mockClear();
});

// The page's style sheet gives the custom properties; a real engine also
// passes them down to children, which is its business, not ours.
function mount(html: string): HTMLElement {
  document.body.innerHTML = `<style>
      .area { --shell-draggable: drag; }
      button, input { --shell-draggable: no-drag; }
      .menu { --default-contextmenu: show; }
    </style>${html}`;
  return document.getElementById('target')!;
}

describe('window dragging', () => {
  const area = '<div class="area" id="target"></div>';
  it.each([
    { what: 'a left press on a drag area', html: area, button: 0, drags: true },
    { what: 'a right press on a drag area', html: area, button: 2, drags: false },
    { what: 'a press on a button', html: '<button id="target">x</button>', button: 0, drags: false },
    { what: 'a press outside any area', html: '<div id="target"></div>', button: 0, drags: false },
    { what: 'a value with spaces', html: '<div style="--shell-draggable:  drag " id="target"></div>', button: 0, drags: true },
    { what: 'another value', html: '<div style="--shell-draggable: dragging" id="target"></div>', button: 0, drags: false },
  ])('$what → drag $drags', ({ html, button, drags }) => {
    mount(html).dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }));
    expect(drag).toHaveBeenCalledTimes(drags ? 1 : 0);
  });
});

describe('the context menu', () => {
  const editable = (element: HTMLElement) => Object.defineProperty(element, 'isContentEditable', { value: true });
  const selectPart = (element: HTMLElement) => (element as HTMLInputElement).setSelectionRange(1, 3);
  const selectText = (element: HTMLElement) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    document.getSelection()!.addRange(range);
  };

  it.each([
    { what: 'plain page', html: '<div id="target">text</div>', shows: false },
    { what: 'an area marked to show it', html: '<div class="menu" id="target">text</div>', shows: true },
    { what: 'another mark', html: '<div style="--default-contextmenu: hide" id="target">text</div>', shows: false },
    { what: 'editable content', html: '<div id="target">text</div>', prepare: editable, shows: true },
    { what: 'a text field', html: '<input id="target" value="name">', shows: true },
    { what: 'a text area', html: '<textarea id="target"></textarea>', shows: true },
    { what: 'a read-only field', html: '<input readonly id="target" value="name">', shows: false },
    {
      what: 'a read-only field with a selection',
      html: '<input readonly id="target" value="name">',
      prepare: selectPart,
      shows: true,
    },
    { what: 'a disabled text area', html: '<textarea disabled id="target">x</textarea>', shows: false },
    { what: 'a check box', html: '<input type="checkbox" id="target">', shows: false },
    { what: 'a text selection on the page', html: '<p id="target">some words</p>', prepare: selectText, shows: true },
  ])('$what → shown $shows', ({ html, prepare, shows }) => {
    const target = mount(html);
    prepare?.(target);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(!shows);
  });
});
