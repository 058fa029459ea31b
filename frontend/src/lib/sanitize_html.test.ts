import { describe, expect, it } from 'vitest';
import { sanitizeHtml } from './sanitize_html';

describe('sanitizeHtml', () => {
  it('drops what runs and keeps the formatting', () => {
    const clean = sanitizeHtml(
      '<p>Hi <b>bold</b> <i>it</i></p><script>alert(1)</script>' +
        '<img src="x" onerror="alert(2)"><ul><li onclick="alert(3)">one</li></ul><a href="javascript:alert(4)">x</a>',
    );
    const doc = new DOMParser().parseFromString(clean, 'text/html');
    expect(doc.querySelector('script')).toBeNull();
    expect(clean).not.toMatch(/onerror|onclick|javascript:|alert/);
    expect(doc.querySelector('b')?.textContent).toBe('bold');
    expect(doc.querySelector('i')?.textContent).toBe('it');
    expect(doc.querySelector('ul > li')?.textContent).toBe('one');
    expect(doc.querySelector('img')?.getAttribute('src')).toBe('x');
  });
});
