export const VISIBLE_ROWS = 6;
export const HEIGHT_RESERVE_PX = 120;

/**
 * The height limit of an athlete list: with more than six rows, down to the bottom of the
 * sixth, capped at the available height minus the reserve; null for no limit.
 */
export function athleteListHeightLimit(
  listTop: number,
  rowBottoms: number[],
  availableHeight: number,
): number | null {
  if (rowBottoms.length <= VISIBLE_ROWS) return null;
  const sixRows = rowBottoms[VISIBLE_ROWS - 1] - listTop;
  return Math.max(0, Math.min(sixRows, availableHeight - HEIGHT_RESERVE_PX));
}

export function measureAthleteList(list: HTMLElement, availableHeight: number): number | null {
  const top = list.getBoundingClientRect().top;
  const bottoms = [...list.querySelectorAll("[data-athlete-row]")].map(
    (row) => row.getBoundingClientRect().bottom,
  );
  return athleteListHeightLimit(top, bottoms, availableHeight);
}
