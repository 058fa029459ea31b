// Addresses of the images the list and the client page show.

import { network } from '../runtime';

// Outside images come through the image proxy, shrunk to at most 600 pixels
// wide and re-encoded as WebP.
export function proxiedImage(address: string, proxyBase: string = network.image_proxy): string {
  return `${proxyBase}/?w=600&fit=inside&we&output=webp&url=${encodeURIComponent(address)}`;
}

// Covers on the direct image host are already sized for us; the rest go
// through the proxy.
export function newsCoverAddress(
  cover: string,
  directHost: string = network.direct_image_host,
  proxyBase: string = network.image_proxy,
): string {
  if (directHost !== '' && cover.startsWith(`${directHost}/`)) return cover;
  return proxiedImage(cover, proxyBase);
}

// The player's head from the skin service: its default size, or drawn `size`
// pixels wide.
export function headImageAddress(name: string, size?: number, skinService: string = network.skin_service): string {
  return size === undefined ? `${skinService}/helm/3d/${name}.png` : `${skinService}/helm/3d/${name}/${size}.png`;
}
