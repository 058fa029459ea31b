// The integer a field's text begins with, or 0 when it begins with none.
// Number fields hand over "" for text they cannot read, which means automatic.
export function leadingInt(text: string): number {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? 0 : value;
}
