import type { ReactNode } from "react";
import { Star } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Avatar } from "../../ui/Avatar";
import { athleteFullName } from "../../base/format";
import type { AthleteItem } from "../../libraryData/athleteStore";
import { clubGroupLabel, groupAthletesForPicker } from "../../libraryData/athleteModel";
import styles from "./athletes.module.css";

/** Favourites (with star), then the club groups with their headings. */
export function GroupedAthleteRows({
  athletes,
  renderRow,
}: {
  athletes: AthleteItem[];
  renderRow: (athlete: AthleteItem, favoriteStar: boolean) => ReactNode;
}) {
  const t = useDictionary();
  const { favorites, clubs } = groupAthletesForPicker(athletes);
  return (
    <>
      {favorites.map((a) => renderRow(a, true))}
      {clubs.map((group, index) => (
        <div
          key={`${group.affiliationType}:${group.name}:${index}`}
          role="group"
          aria-label={clubGroupLabel(group, t)}
        >
          <div className={styles.groupHeading}>{clubGroupLabel(group, t)}</div>
          {group.athletes.map((a) => renderRow(a, false))}
        </div>
      ))}
    </>
  );
}

export function AthleteRowBody({
  athlete,
  favoriteStar,
  avatarSize,
}: {
  athlete: AthleteItem;
  favoriteStar: boolean;
  avatarSize: number;
}) {
  const name = athleteFullName(athlete);
  return (
    <>
      <Avatar name={name} imageUrl={athlete.photoUrl} size={avatarSize} />
      <span className={styles.rowText}>
        <span className={styles.rowName}>
          {name}
          {favoriteStar && (
            <Star size={12} className={styles.star} fill="currentColor" aria-hidden />
          )}
        </span>
        {athlete.position !== "" && <span className={styles.rowPosition}>{athlete.position}</span>}
      </span>
    </>
  );
}
