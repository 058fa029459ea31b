import { describe, expect, it } from 'vitest';
import type { ClientOptions } from '../runtime';
import { featureOn, featureSwitches, setFeature, type FeatureSwitch } from './feature_switches';

const shaders: FeatureSwitch = { id: 'shaders', name: 'Shaders', description: '', enabled: false };
const music: FeatureSwitch = { id: 'music', name: 'Music', description: '', enabled: true };

describe('feature choices', () => {
  it.each<[string, ClientOptions['switches'], FeatureSwitch, boolean, ClientOptions['switches']]>([
    ['turning on a feature that is off by default records it', undefined, shaders, true, { shaders: true }],
    ['turning off a feature that is on by default records it', undefined, music, false, { music: false }],
    ['setting a feature back to its default forgets it', { shaders: true, music: false }, shaders, false, { music: false }],
    ['forgetting the last choice leaves no map', { music: false }, music, true, undefined],
    ['a stored choice equal to the default is dropped on the next toggle', { shaders: false }, shaders, false, undefined],
  ])('%s', (_, before, feature, on, after) => {
    const options: ClientOptions = { memory: 2048, full_screen: true, ...(before && { switches: before }) };
    const next = setFeature(options, feature, on);
    expect(next.switches).toEqual(after);
    expect('switches' in next).toBe(after !== undefined);
    expect(next).toMatchObject({ memory: 2048, full_screen: true });
    expect(options.switches).toEqual(before); // the edit builds new options
  });

  it('a feature without a choice shows its default, a choice overrides it', () => {
    expect([featureOn({}, shaders), featureOn({}, music)]).toEqual([false, true]);
    const chosen: ClientOptions = { switches: { shaders: true, music: false } };
    expect([featureOn(chosen, shaders), featureOn(chosen, music)]).toEqual([true, false]);
  });

  it('reads the catalogue entry in its own order and tolerates a missing list', () => {
    const client = {
      id: 'vale',
      name: 'Vale',
      switches: [
        { id: 'b', name: 'B', description: 'second', enabled: true },
        { id: 'a', name: 'A', description: 'first' },
      ],
    };
    expect(featureSwitches(client).map((f) => [f.id, f.enabled])).toEqual([['b', true], ['a', false]]);
    expect(featureSwitches({ id: 'isle', name: 'Isle' })).toEqual([]);
  });
});
