// The athletes that markers show: from the roster on screen, with preloaded pictures in
// baked frames.
import { type AthleteItem, useAthleteStore } from "../libraryData/athleteStore";
import { sportFieldRules } from "../libraryData/athleteModel";
import type { DrawingElement } from "../session/drawingModel";
import type { MarkerAthlete } from "./shapes/athleteMarker";

/** Each marked athlete's preloaded photo and club logo, by athlete id. */
export type AthleteImages = Map<
  string,
  { photo: HTMLImageElement | null; clubLogo: HTMLImageElement | null }
>;

function rosterAthlete(id: string): AthleteItem | null {
  return useAthleteStore.getState().athletes.find((a) => a.id === id) ?? null;
}

const marker = (
  a: AthleteItem,
  photo: MarkerAthlete["photo"],
  clubLogo: MarkerAthlete["clubLogo"],
) => ({
  firstName: a.firstName,
  lastName: a.lastName,
  shirtNumber: a.shirtNumber,
  showNumber: sportFieldRules(a.sport || "football").shirtNumberVisible,
  photo,
  clubLogo,
});

/** On screen: names and picture URLs straight from the roster. */
export function screenMarkerAthlete(id: string): MarkerAthlete | null {
  const a = rosterAthlete(id);
  return a ? marker(a, a.photoUrl || null, a.clubLogoUrl || null) : null;
}

/** In baked frames: the roster's names with the pictures loaded before painting. */
export function frameMarkerAthlete(images: AthleteImages) {
  return (id: string): MarkerAthlete | null => {
    const a = rosterAthlete(id);
    if (!a) return null;
    const loaded = images.get(id);
    return marker(a, loaded?.photo ?? null, loaded?.clubLogo ?? null);
  };
}

/** An image read through its data URL, or null on any failure. */
export async function loadImageAsDataUrl(url: string): Promise<HTMLImageElement | null> {
  try {
    const response = await fetch(url);
    if (!response.ok) return null;
    const blob = await response.blob();
    const dataUrl = await new Promise<string>((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.onerror = () => reject(new Error("FileReader failed"));
      reader.readAsDataURL(blob);
    });
    const image = new Image();
    image.src = dataUrl;
    await image.decode();
    return image;
  } catch {
    return null;
  }
}

export async function preloadAthleteImages(elements: DrawingElement[]): Promise<AthleteImages> {
  const ids = [...new Set(elements.flatMap((e) => (e.kind === "athlete" ? [e.athleteId] : [])))];
  const entries = await Promise.all(
    ids.map(async (id) => {
      const a = rosterAthlete(id);
      const [photo, clubLogo] = await Promise.all([
        a?.photoUrl ? loadImageAsDataUrl(a.photoUrl) : null,
        a?.clubLogoUrl ? loadImageAsDataUrl(a.clubLogoUrl) : null,
      ]);
      return [id, { photo, clubLogo }] as const;
    }),
  );
  return new Map(entries);
}
