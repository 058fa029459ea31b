// Sizes for the download progress, in decimal megabytes as the player's
// operating system shows them.
export function formatMegabytes(bytes: number): string {
  // Rounded on whole hundredths so halves round up the same way everywhere
  // (toFixed alone would round 1.005 down through binary fractions).
  return `${(Math.round(bytes / 10_000) / 100).toFixed(2)} MB`;
}
