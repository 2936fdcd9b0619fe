/** The first index of 0..count for which `before(index)` is false, where it holds for a leading run only (a sorted list searched by halving). */
export function lowerBound(count: number, before: (index: number) => boolean): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (before(mid)) low = mid + 1;
    else high = mid;
  }
  return low;
}
