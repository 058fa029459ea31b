// Catalogue descriptions are HTML written by the network's staff; they keep
// their formatting but never run anything in the launcher's page.

import DOMPurify from 'dompurify';

export function sanitizeHtml(html: string): string {
  // DOMPurify's defaults drop script elements, event-handler attributes and
  // javascript: addresses while keeping formatting markup.
  return DOMPurify.sanitize(html);
}
