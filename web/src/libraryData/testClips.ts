import type { AthleteItem } from "./athleteModel";
import type { ClipItem } from "./libraryTypes";

/** A saved clip in the Workspace for tests; `extra` overrides any field. */
export function testClip(id: string, name: string, extra: Partial<ClipItem> = {}): ClipItem {
  return {
    id,
    name,
    createdAt: "2025-03-01T10:00:00.000Z",
    durationSec: 10,
    locationType: "workspace",
    locationId: null,
    hasDrawings: false,
    hasTracking: false,
    freezeDurationSec: 3,
    athleteIds: [],
    ...extra,
  };
}

/** A football club athlete for tests. */
export function testAthlete(id: string, firstName: string, lastName: string): AthleteItem {
  return {
    id,
    firstName,
    lastName,
    position: "",
    shirtNumber: "",
    createdAt: "",
    updatedAt: "",
    favorite: false,
    sport: "football",
    affiliationType: "club",
  };
}
