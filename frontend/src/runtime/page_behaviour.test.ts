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
  type Step = ['press', number] | ['move', number, number, number] | ['release'];
  const press = (button = 0): Step => ['press', button];
  const move = (x: number, y: number, buttons = 1): Step => ['move', x, y, buttons];

  function run(target: HTMLElement, steps: Step[]) {
    for (const step of steps) {
      if (step[0] === 'press') {
        target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: step[1], screenX: 100, screenY: 100 }));
      } else if (step[0] === 'move') {
        const [, x, y, buttons] = step;
        target.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, buttons, screenX: 100 + x, screenY: 100 + y }));
      } else {
        target.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 }));
      }
    }
  }

  it.each([
    { what: 'a press and release without moving is a click', html: area, steps: [press(), ['release']], drags: 0 },
    { what: 'a press that stays within the threshold', html: area, steps: [press(), move(4, -4), ['release']], drags: 0 },
    { what: 'a press carried past the threshold', html: area, steps: [press(), move(5, 0), move(40, 20)], drags: 1 },
    { what: 'a move upwards past the threshold', html: area, steps: [press(), move(0, -5)], drags: 1 },
    { what: 'a move after the release', html: area, steps: [press(), ['release'], move(30, 0)], drags: 0 },
    { what: 'a move with the button let go unseen', html: area, steps: [press(), move(30, 0, 0), move(40, 0)], drags: 0 },
    { what: 'a right press', html: area, steps: [press(2), move(30, 0, 2)], drags: 0 },
    { what: 'a press on a button', html: '<button id="target">x</button>', steps: [press(), move(30, 0)], drags: 0 },
    { what: 'a press outside any area', html: '<div id="target"></div>', steps: [press(), move(30, 0)], drags: 0 },
    {
      what: 'a value with spaces',
      html: '<div style="--shell-draggable:  drag " id="target"></div>',
      steps: [press(), move(30, 0)],
      drags: 1,
    },
    {
      what: 'another value',
      html: '<div style="--shell-draggable: dragging" id="target"></div>',
      steps: [press(), move(30, 0)],
      drags: 0,
    },
  ] as { what: string; html: string; steps: Step[]; drags: number }[])('$what → $drags drag', ({ html, steps, drags }) => {
    run(mount(html), steps);
    expect(drag).toHaveBeenCalledTimes(drags);
  });

  it('takes the threshold the shell gives', () => {
    document.documentElement.dataset.dragThreshold = '8';
    try {
      const target = mount(area);
      run(target, [press(), move(8, 8), ['release']]);
      expect(drag).not.toHaveBeenCalled();
      run(target, [press(), move(9, 0)]);
      expect(drag).toHaveBeenCalledTimes(1);
    } finally {
      delete document.documentElement.dataset.dragThreshold;
    }
  });

  it('leaves a press on a scroll bar to the scroll bar', () => {
    // A 200x100 box with a 7-pixel vertical bar; jsdom lays nothing out.
    const target = mount('<div class="area" id="target"></div>');
    Object.defineProperties(target, {
      offsetWidth: { value: 200 },
      clientWidth: { value: 193 },
      offsetHeight: { value: 100 },
      clientHeight: { value: 100 },
    });
    target.getBoundingClientRect = () => new DOMRect(10, 10, 200, 100);
    const pressAt = (clientX: number) => {
      target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX, clientY: 50, screenX: 0 }));
      target.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, buttons: 1, screenX: 40 }));
    };
    pressAt(205); // on the bar
    expect(drag).not.toHaveBeenCalled();
    pressAt(150); // on the box itself
    expect(drag).toHaveBeenCalledTimes(1);
  });
});

describe('the context menu', () => {
  const editable = (element: HTMLElement) => Object.defineProperty(element, 'isContentEditable', { value: true });
  const selectPart = (element: HTMLElement) => (element as HTMLInputElement).setSelectionRange(1, 3);
  // jsdom lays nothing out: the selected words are given a place.
  const selectText = (element: HTMLElement) => {
    const range = document.createRange();
    range.selectNodeContents(element);
    range.getClientRects = () => [new DOMRect(10, 10, 80, 16)] as unknown as DOMRectList;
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
    { what: 'over selected text', html: '<p id="target">some words</p>', prepare: selectText, shows: true },
    {
      what: 'away from selected text',
      html: '<p id="target">some words</p>',
      prepare: selectText,
      at: { clientX: 300, clientY: 300 },
      shows: false,
    },
  ])('$what → shown $shows', ({ html, prepare, at, shows }) => {
    const target = mount(html);
    prepare?.(target);
    const point = at ?? { clientX: 20, clientY: 15 };
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, ...point });
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(!shows);
  });
});
