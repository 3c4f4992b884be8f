import { Check, Loader2, Star, X } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { isValidEmail } from "../account/email";
import { useDictionary } from "../i18n";
import { useAthleteStore } from "../libraryData/athleteStore";
import { Avatar } from "../ui/Avatar";
import { athleteFullName } from "../base/format";
import { Button } from "../ui/Button";
import {
  checkRecipients,
  recipientPlayerGroups,
  teamMemberRoles,
  teamRoleLabel,
} from "./recipients";
import { shareApi, type ShareRecipient, type TeamMember, type TeamMemberRole } from "./shareApi";
import styles from "./ShareDialog.module.css";

type Props = {
  onBack: () => void;
  onSend: (recipients: ShareRecipient[]) => void;
  sending: boolean;
  sendDisabled: boolean;
  sendingStatusText?: string;
  errorBanner?: ReactNode;
};

function CheckMark({ checked }: { checked: boolean }) {
  return (
    <span className={styles.check} data-checked={checked} aria-hidden>
      {checked && <Check size={11} />}
    </span>
  );
}

const toggled = (ids: string[], id: string) =>
  ids.includes(id) ? ids.filter((x) => x !== id) : [...ids, id];

/** Saved team members, loaded once; removing one drops it from the list. */
function useTeamMembers() {
  const [members, setMembers] = useState<TeamMember[]>([]);
  const [loadFailed, setLoadFailed] = useState(false);
  useEffect(() => {
    let cancelled = false;
    shareApi.listTeamMembers().then(
      (list) => !cancelled && setMembers(Array.isArray(list) ? list : []),
      () => !cancelled && setLoadFailed(true),
    );
    return () => {
      cancelled = true;
    };
  }, []);
  return { members, setMembers, loadFailed };
}

function AddTeamMemberForm({ onSaved }: { onSaved: (member: TeamMember) => void }) {
  const t = useDictionary();
  const r = t.shareRecipients;
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const [email, setEmail] = useState("");
  const [role, setRole] = useState<TeamMemberRole>("head_coach");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const reset = () => {
    setName("");
    setEmail("");
    setRole("head_coach");
    setError("");
    setOpen(false);
  };
  const save = async () => {
    if (name.trim() === "" || email.trim() === "") return setError(r.enterNameAndEmail);
    if (!isValidEmail(email)) return setError(t.auth.enterValidEmail);
    setError("");
    setSaving(true);
    try {
      onSaved(await shareApi.createTeamMember({ name: name.trim(), email: email.trim(), role }));
      reset();
    } catch {
      setError(r.saveMemberFailed);
    } finally {
      setSaving(false);
    }
  };
  if (!open)
    return (
      <button type="button" className={styles.link} onClick={() => setOpen(true)}>
        {r.addTeamMember}
      </button>
    );
  return (
    <div className={styles.memberForm}>
      <input
        className={styles.input}
        placeholder={r.nameLabel}
        aria-label={r.nameLabel}
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      <input
        className={styles.input}
        placeholder={r.emailLabel}
        aria-label={r.emailLabel}
        value={email}
        onChange={(e) => setEmail(e.target.value)}
      />
      <select
        className={styles.select}
        aria-label={r.roleLabel}
        value={role}
        onChange={(e) => setRole(e.target.value as TeamMemberRole)}
      >
        {teamMemberRoles.map((role) => (
          <option key={role} value={role}>
            {teamRoleLabel(role, r)}
          </option>
        ))}
      </select>
      {error && <p className={styles.fieldError}>{error}</p>}
      <div className={styles.row}>
        <Button onClick={reset} disabled={saving}>
          {t.common.cancel}
        </Button>
        <Button variant="primary" onClick={() => void save()} disabled={saving}>
          {saving ? r.saving : r.save}
        </Button>
      </div>
    </div>
  );
}

/** The second step of a direct share: players, saved team members and the user. */
export function ShareRecipientsPicker(props: Props) {
  const t = useDictionary();
  const r = t.shareRecipients;
  const athletes = useAthleteStore((s) => s.athletes);
  const updateAthlete = useAthleteStore((s) => s.updateAthlete);
  const { members, setMembers, loadFailed } = useTeamMembers();
  const [players, setPlayers] = useState<string[]>([]);
  const [typedEmails, setTypedEmails] = useState<Record<string, string>>({});
  const [invalidPlayers, setInvalidPlayers] = useState<string[]>([]);
  const [memberIds, setMemberIds] = useState<string[]>([]);
  const [removing, setRemoving] = useState<string[]>([]);
  const [myself, setMyself] = useState(false);
  const [error, setError] = useState("");
  const groups = recipientPlayerGroups(athletes, r);

  const togglePlayer = (id: string) => {
    setPlayers((ids) => toggled(ids, id));
    setInvalidPlayers((ids) => ids.filter((x) => x !== id));
  };

  const removeMember = async (member: TeamMember) => {
    setRemoving((ids) => [...ids, member.id]);
    try {
      await shareApi.deleteTeamMember(member.id);
      setMembers((list) => list.filter((m) => m.id !== member.id));
      setMemberIds((ids) => ids.filter((id) => id !== member.id));
    } catch {
      // The member stays as it was.
    } finally {
      setRemoving((ids) => ids.filter((id) => id !== member.id));
    }
  };

  const send = () => {
    const listed = groups.flatMap((g) => g.athletes);
    const checked = checkRecipients({
      players: listed.filter((a) => players.includes(a.id)),
      typedEmails,
      teamMemberIds: memberIds,
      myself,
    });
    if (!checked.ok) {
      setInvalidPlayers(checked.invalidPlayerIds);
      setError(checked.error === "noneSelected" ? r.selectAtLeastOne : r.addEmailForEveryPlayer);
      return;
    }
    setInvalidPlayers([]);
    setError("");
    for (const { id, email } of checked.emailsToSave) updateAthlete(id, { email });
    props.onSend(checked.recipients);
  };

  return (
    <>
      <div className={styles.picker}>
        {groups.length === 0 && <p className={styles.muted}>{r.noAthletesYet}</p>}
        {groups.map((group) => (
          <section key={group.key}>
            <h3 className={styles.groupHeading}>{group.label}</h3>
            {group.athletes.map((athlete) => {
              const checked = players.includes(athlete.id);
              const name = athleteFullName(athlete);
              const needsEmail = checked && !athlete.email?.trim();
              return (
                <div key={athlete.id}>
                  <button
                    type="button"
                    role="checkbox"
                    aria-checked={checked}
                    className={styles.folderRow}
                    onClick={() => togglePlayer(athlete.id)}
                  >
                    <CheckMark checked={checked} />
                    <Avatar name={name} imageUrl={athlete.photoUrl} size={32} />
                    <span className={styles.grow}>
                      {name}
                      <span className={styles.muted}> {athlete.position}</span>
                    </span>
                    {athlete.favorite && <Star size={12} aria-label={r.favoriteAria} />}
                    <span className={styles.muted}>{athlete.shirtNumber}</span>
                  </button>
                  {needsEmail && (
                    <div className={styles.playerEmail}>
                      <input
                        className={styles.input}
                        type="email"
                        placeholder={r.playerEmailPlaceholder}
                        value={typedEmails[athlete.id] ?? ""}
                        onChange={(e) =>
                          setTypedEmails((all) => ({ ...all, [athlete.id]: e.target.value }))
                        }
                      />
                      {invalidPlayers.includes(athlete.id) && (
                        <p className={styles.fieldError}>{t.auth.enterValidEmail}</p>
                      )}
                    </div>
                  )}
                </div>
              );
            })}
          </section>
        ))}
        <section>
          <h3 className={styles.groupHeading}>{r.myselfTeam}</h3>
          <button
            type="button"
            role="checkbox"
            aria-checked={myself}
            className={styles.folderRow}
            onClick={() => setMyself((v) => !v)}
          >
            <CheckMark checked={myself} />
            {r.myself}
          </button>
          {loadFailed && <p className={styles.fieldError}>{r.loadTeamMembersFailed}</p>}
          {members.map((member) => {
            const checked = memberIds.includes(member.id);
            return (
              <div key={member.id} className={styles.row}>
                <button
                  type="button"
                  role="checkbox"
                  aria-checked={checked}
                  className={styles.folderRow}
                  onClick={() => setMemberIds((ids) => toggled(ids, member.id))}
                >
                  <CheckMark checked={checked} />
                  <span className={styles.grow}>{member.name}</span>
                  <span className={styles.muted}>{teamRoleLabel(member.role, r)}</span>
                </button>
                <button
                  type="button"
                  className={styles.iconButton}
                  aria-label={r.removeMemberAria(member.name)}
                  disabled={removing.includes(member.id)}
                  onClick={() => void removeMember(member)}
                >
                  <X size={14} aria-hidden />
                </button>
              </div>
            );
          })}
          <AddTeamMemberForm
            onSaved={(member) => {
              setMembers((list) => [...list, member]);
              setMemberIds((ids) => [...ids, member.id]);
            }}
          />
        </section>
      </div>
      {props.errorBanner}
      <div className={styles.footer}>
        <Button onClick={props.onBack} disabled={props.sending}>
          {t.common.back}
        </Button>
        {props.sending ? (
          <span className={styles.progress}>
            <Loader2 size={14} className={styles.spinner} aria-hidden />
            {props.sendingStatusText || r.sendingShare}
          </span>
        ) : (
          error && <span className={styles.fieldError}>{error}</span>
        )}
        <Button variant="primary" disabled={props.sending || props.sendDisabled} onClick={send}>
          {props.sending ? r.sendingButton : r.send}
        </Button>
      </div>
    </>
  );
}
