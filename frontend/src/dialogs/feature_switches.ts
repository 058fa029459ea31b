// Optional features of a catalogue entry and the user's choices about them.
// The choices record only what differs from the catalogue's defaults, so a
// default changed in the catalogue reaches everyone who never touched it.

import type { Client, ClientOptions } from '../runtime';

export interface FeatureSwitch {
  id: string;
  name: string;
  description: string;
  enabled: boolean;
}

export function featureSwitches(client: Client): FeatureSwitch[] {
  const list = client['switches'];
  if (!Array.isArray(list)) return [];
  return list.map((item: Record<string, unknown>) => ({
    id: String(item?.id ?? ''),
    name: String(item?.name ?? ''),
    description: String(item?.description ?? ''),
    enabled: item?.enabled === true,
  }));
}

export function recommendedMemory(client: Client): number {
  const value = client['recommended_memory'];
  return typeof value === 'number' && value > 0 ? value : 1024;
}

export function featureOn(options: ClientOptions, feature: FeatureSwitch): boolean {
  const chosen = options.switches?.[feature.id];
  return chosen === undefined ? feature.enabled : chosen;
}

// New options with the feature set to `on`; a choice equal to the default is
// forgotten rather than stored.
export function setFeature(options: ClientOptions, feature: FeatureSwitch, on: boolean): ClientOptions {
  const switches = { ...options.switches };
  if (on === feature.enabled) delete switches[feature.id];
  else switches[feature.id] = on;
  const next: ClientOptions = { ...options, switches };
  if (Object.keys(switches).length === 0) delete next.switches;
  return next;
}
