import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installPageHandlers } from './page_handlers';

const openExternal = vi.fn(() => Promise.resolve());
let uninstall: () => void;

beforeEach(() => {
  openExternal.mockClear();
  uninstall = installPageHandlers(document, openExternal);
});

afterEach(() => {
  uninstall();
  document.body.innerHTML = '';
});

// Reports whether the page cancelled the click, then cancels it anyway so the
// test environment does not try to navigate.
function clickOn(html: string, selector: string): { defaultPrevented: boolean } {
  document.body.innerHTML = html;
  const seen = { defaultPrevented: false };
  const last = (event: Event) => {
    seen.defaultPrevented = event.defaultPrevented;
    event.preventDefault();
  };
  window.addEventListener('click', last);
  document.querySelector(selector)!.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
  window.removeEventListener('click', last);
  return seen;
}

describe('page-wide link handling', () => {
  it.each([
    ['https link', '<a href="https://example.test/start">x</a>', 'a', 'https://example.test/start'],
    ['http link', '<a href="http://example.test/">x</a>', 'a', 'http://example.test/'],
    ['icon inside a link', '<a href="https://example.test/"><i class="bi"></i></a>', 'i', 'https://example.test/'],
  ])('opens the browser for a %s', (_, html, selector, url) => {
    const event = clickOn(html, selector);
    expect(event.defaultPrevented).toBe(true);
    expect(openExternal).toHaveBeenCalledWith(url);
  });

  it.each([
    ['a "#" link', '<a href="#">x</a>', 'a'],
    ['a link with no href', '<a>x</a>', 'a'],
    ['a relative link', '<a href="/assets/x">x</a>', 'a'],
    ['a link-like text that is not a link', '<button data-href="https://example.test/">x</button>', 'button'],
  ])('leaves %s alone', (_, html, selector) => {
    const event = clickOn(html, selector);
    expect(event.defaultPrevented).toBe(false);
    expect(openExternal).not.toHaveBeenCalled();
  });
});

describe('drag and drop', () => {
  it.each(['dragover', 'drop'])('cancels %s before it reaches anything else', (type) => {
    document.body.innerHTML = '<div id="target"></div>';
    const outer = vi.fn();
    window.addEventListener(type, outer);
    const event = new Event(type, { bubbles: true, cancelable: true });
    document.getElementById('target')!.dispatchEvent(event);
    window.removeEventListener(type, outer);

    expect(event.defaultPrevented).toBe(true);
    expect(outer).not.toHaveBeenCalled();
  });
});
