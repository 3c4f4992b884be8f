// The clips that share a clip's place in the library, in the library's order: the
// player's previous and next buttons, its counter and the advance at a clip's end.
import type { ClipItem } from "../libraryData/libraryTypes";

type Placed = Pick<ClipItem, "id" | "locationType" | "locationId">;

export function clipSiblings<T extends Placed>(clips: T[], clip: Placed): T[] {
  return clips.filter(
    (other) =>
      other.locationType === clip.locationType &&
      (other.locationId ?? null) === (clip.locationId ?? null),
  );
}

function siblingsAround<T extends Placed>(clips: T[], clipId: string) {
  const clip = clips.find((c) => c.id === clipId);
  if (!clip) return null;
  const siblings = clipSiblings(clips, clip);
  return { siblings, index: siblings.indexOf(clip) };
}

export function nextClipInLocation<T extends Placed>(clips: T[], clipId: string): T | null {
  const found = siblingsAround(clips, clipId);
  return found?.siblings[found.index + 1] ?? null;
}

export function previousClipInLocation<T extends Placed>(clips: T[], clipId: string): T | null {
  const found = siblingsAround(clips, clipId);
  return found && found.index > 0 ? found.siblings[found.index - 1] : null;
}

export function clipPositionInLocation<T extends Placed>(
  clips: T[],
  clipId: string,
): { index: number; total: number } | null {
  const found = siblingsAround(clips, clipId);
  return found ? { index: found.index, total: found.siblings.length } : null;
}
