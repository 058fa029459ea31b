// Page-wide rules no single screen owns: outside links open in the system
// browser rather than replacing the interface, and nothing dropped onto the
// window is opened.

const externalLink = /^https?:\/\//;

export function installPageHandlers(document: Document, openExternal: (url: string) => Promise<void>): () => void {
  const onClick = (event: MouseEvent) => {
    // A link's inner elements (an icon, an image) count as the link.
    const link = event.target instanceof Element ? event.target.closest('a') : null;
    if (!link) return;
    const href = link.getAttribute('href');
    if (href === null || !externalLink.test(href)) return;
    event.preventDefault();
    // Nothing more to show the player than the browser not coming up.
    openExternal(href).catch((reason: unknown) => console.warn(`Could not open ${href} in the browser:`, reason));
  };
  const swallow = (event: Event) => {
    event.preventDefault();
    event.stopPropagation();
  };

  document.addEventListener('click', onClick);
  document.addEventListener('dragover', swallow);
  document.addEventListener('drop', swallow);
  return () => {
    document.removeEventListener('click', onClick);
    document.removeEventListener('dragover', swallow);
    document.removeEventListener('drop', swallow);
  };
}
