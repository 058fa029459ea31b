// Java heap size: a number field and a slider over the same range, with a
// marker under the slider at the catalogue's recommendation.

import type { CSSProperties } from 'react';
import { leadingInt } from './leading_int';

export interface MemoryPickerProps {
  value: number;
  min: number;
  max: number;
  recommended: number;
  onChange: (value: number) => void;
}

const step = 128;

// Where the marker's bar stands, as a CSS length: the bar is 2px wide, so it
// is pulled back by half of that to sit centred on the slider's value.
export function markerLeft(recommended: number, min: number, max: number): string {
  const share = max > min ? ((recommended - min) / (max - min)) * 100 : 0;
  return `calc(${share}% - 1px)`;
}

const markerStyle: CSSProperties = {
  position: 'absolute',
  top: '-20px',
  zIndex: -1,
  display: 'flex',
  whiteSpace: 'nowrap',
};
const barStyle: CSSProperties = { width: '2px', height: '25px', background: '#fff', flex: 'none' };
const labelStyle: CSSProperties = { marginLeft: '5px', marginTop: '10px', fontSize: '0.8rem' };

export function MemoryPicker({ value, min, max, recommended, onChange }: MemoryPickerProps): JSX.Element {
  const edit = (text: string) => onChange(leadingInt(text));
  return (
    <>
      <div className="row align-items-center justify-content-between">
        <div className="col-auto">
          <label className="form-label" htmlFor="memory-input">
            Оперативная память:{' '}
          </label>
        </div>
        <div className="col-auto">
          <div className="input-group">
            <input
              type="number"
              id="memory-input"
              className="form-control"
              min={min}
              max={max}
              step={step}
              value={value}
              onChange={(event) => edit(event.target.value)}
            />
            <span className="input-group-text">MB</span>
          </div>
        </div>
      </div>
      <input
        type="range"
        className="form-range"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(event) => edit(event.target.value)}
      />
      <div className="w-100 pb-2" style={{ paddingLeft: '0.5rem', paddingRight: '0.5rem' }}>
        <div className="w-100 position-relative">
          <div data-testid="memory-marker" style={{ ...markerStyle, left: markerLeft(recommended, min, max) }}>
            <div style={barStyle} />
            <span style={labelStyle}>Рекомендовано: {recommended} MB</span>
          </div>
        </div>
      </div>
    </>
  );
}
