import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryPicker, markerLeft } from './MemoryPicker';

afterEach(cleanup);

describe('recommended memory marker', () => {
  it.each([
    ['at the minimum: left end', 1024, 1024, 8192, 'calc(0% - 1px)'],
    ['at the maximum: right end', 8192, 1024, 8192, 'calc(100% - 1px)'],
    ['in the middle', 4608, 1024, 8192, 'calc(50% - 1px)'],
    ['a quarter of the way', 2560, 512, 8704, 'calc(25% - 1px)'],
    ['an empty range does not divide by zero', 1024, 1024, 1024, 'calc(0% - 1px)'],
  ])('%s', (_, recommended, min, max, left) => {
    expect(markerLeft(recommended, min, max)).toBe(left);
  });

  it('is drawn with its label at that position', () => {
    render(<MemoryPicker value={2048} min={512} max={4608} recommended={2560} onChange={() => undefined} />);
    const marker = screen.getByTestId('memory-marker');
    expect(marker.style.left).toBe('calc(50% - 1px)');
    expect(marker.textContent).toBe('Рекомендовано: 2560 MB');
  });
});

describe('memory fields', () => {
  it.each([
    ['number field', '3072', 3072],
    ['number field emptied', '', 0],
    ['number field beyond the maximum is not limited', '99999', 99999],
    ['slider', '1536', 1536],
  ])('%s sets the value to the typed integer', (field, text, expected) => {
    const onChange = vi.fn();
    render(<MemoryPicker value={2048} min={512} max={8192} recommended={1024} onChange={onChange} />);
    const input = field === 'slider' ? screen.getByRole('slider') : screen.getByLabelText(/Оперативная память/);
    fireEvent.change(input, { target: { value: text } });
    expect(onChange).toHaveBeenCalledWith(expected);
  });
});
