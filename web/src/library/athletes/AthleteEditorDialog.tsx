import { useEffect, useId, useRef, useState } from "react";
import { Star } from "lucide-react";
import { useDictionary } from "../../i18n";
import { assetUrl } from "../../base/assetUrl";
import { Avatar } from "../../ui/Avatar";
import { pickImageFile } from "../../base/supportMail";
import { Button, IconButton } from "../../ui/Button";
import { SegmentedControl } from "../../ui/bits";
import { Combobox } from "../../ui/Combobox";
import { Modal } from "../../ui/Modal";
import { SelectDropdown } from "../../ui/SelectDropdown";
import { joinClassNames } from "../../ui/joinClassNames";
import { useAthleteEditorStore, useAthleteStore } from "../../libraryData/athleteStore";
import { athleteCommands } from "../../libraryData/athleteCommands";
import {
  athleteFieldsOf,
  athleteFormOf,
  emptyAthleteForm,
  validateAthleteForm,
  type AthleteForm,
  type FormField,
} from "./athleteForm";
import {
  clubSuggestions,
  positionSuggestions,
  sportFieldRules,
  sports,
  type ClubSuggestion,
} from "../../libraryData/athleteModel";
import styles from "./AthleteEditorDialog.module.css";

type ImageKind = "photo" | "logo";
type ImageState = { busy: boolean; error: string | null };
const idleImage: ImageState = { busy: false, error: null };

export function AthleteEditorDialog() {
  const isOpen = useAthleteEditorStore((s) => s.isOpen);
  const editingId = useAthleteEditorStore((s) => s.editingAthleteId);
  if (!isOpen) return null;
  return <OpenEditor key={editingId ?? "new"} editingId={editingId} />;
}

function OpenEditor({ editingId }: { editingId: string | null }) {
  const t = useDictionary();
  const close = useAthleteEditorStore((s) => s.close);
  const athletes = useAthleteStore((s) => s.athletes);
  const createAthlete = useAthleteStore((s) => s.createAthlete);
  const updateAthlete = useAthleteStore((s) => s.updateAthlete);
  const editing = athletes.find((a) => a.id === editingId);
  const [pendingId] = useState(() => `athlete-draft-${crypto.randomUUID()}`);
  const [form, setForm] = useState<AthleteForm>(() =>
    editing ? athleteFormOf(editing) : emptyAthleteForm(),
  );
  const [errors, setErrors] = useState<Partial<Record<FormField, string>>>({});
  const [photo, setPhoto] = useState<ImageState>(idleImage);
  const [logo, setLogo] = useState<ImageState>(idleImage);
  const firstNameRef = useRef<HTMLInputElement>(null);
  const imageId = editing?.id ?? pendingId;
  const rules = sportFieldRules(form.sport);
  const title = editing ? t.athlete.editAthleteTitle : t.athlete.createAthleteTitle;

  useEffect(() => firstNameRef.current?.focus(), []);

  const set = <K extends keyof AthleteForm>(key: K, value: AthleteForm[K]) =>
    setForm((f) => ({ ...f, [key]: value }));

  const storeImage = async (kind: ImageKind, sourcePath: string) => {
    const setState = kind === "photo" ? setPhoto : setLogo;
    setState({ busy: true, error: null });
    try {
      const stored =
        kind === "photo"
          ? await athleteCommands.saveAthletePhoto(imageId, sourcePath)
          : await athleteCommands.saveAthleteClubLogo(imageId, sourcePath);
      const url = assetUrl(stored, Date.now());
      setForm((f) =>
        kind === "photo"
          ? { ...f, photoPath: stored, photoUrl: url }
          : { ...f, clubLogoPath: stored, clubLogoUrl: url },
      );
      // The missing photo is no longer missing.
      if (kind === "photo") setErrors((e) => ({ ...e, photo: undefined }));
      setState(idleImage);
    } catch {
      setState({ busy: false, error: t.settings.photoUpdateError });
    }
  };

  const chooseImage = async (kind: ImageKind) => {
    let path: string | null;
    try {
      path = await pickImageFile();
    } catch {
      return;
    }
    if (path) await storeImage(kind, path);
  };

  // A suggested club's logo is copied for this athlete, so a later change of the other
  // athlete's logo never leaves this one pointing at a removed file.
  const chooseClub = (suggestion: ClubSuggestion & { label: string }) => {
    set("clubName", suggestion.clubName);
    if (suggestion.clubLogoPath) void storeImage("logo", suggestion.clubLogoPath);
  };

  const save = () => {
    const found = validateAthleteForm(form, t);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    const fields = athleteFieldsOf(form);
    if (editing) {
      updateAthlete(editing.id, fields);
      return close();
    }
    const { onCreated } = useAthleteEditorStore.getState();
    const created = createAthlete(fields, pendingId);
    close();
    onCreated?.(created.id);
  };

  const affiliationLabel = {
    club: [t.athlete.clubName, t.athlete.clubNamePlaceholder],
    agency: [t.athlete.agencyName, t.athlete.agencyNamePlaceholder],
    sponsor: [t.athlete.sponsorName, t.athlete.sponsorNamePlaceholder],
  }[form.affiliationType];
  const typedName = `${form.firstName} ${form.lastName}`.trim();
  const imageButton = (state: ImageState, url: string | undefined, uploadLabel: string) =>
    state.busy ? "…" : url ? t.settings.changePhoto : uploadLabel;

  return (
    <Modal
      title={title}
      titleId="athlete-editor-title"
      closeLabel={t.settings.close}
      onClose={close}
      panelClassName={styles.panel}
      headerClassName={styles.header}
      actions={
        <IconButton
          size="sm"
          aria-pressed={form.favorite}
          aria-label={form.favorite ? t.athlete.unmarkFavoriteAria : t.athlete.markFavoriteAria}
          className={joinClassNames(form.favorite && styles.starOn)}
          onClick={() => set("favorite", !form.favorite)}
        >
          <Star size={16} fill={form.favorite ? "currentColor" : "none"} />
        </IconButton>
      }
    >
      <div className={styles.body}>
        <div className={styles.field}>
          <span className={styles.label}>{t.athlete.sport.chooseSport}</span>
          <SelectDropdown
            value={form.sport}
            options={[...sports]}
            optionLabel={(sport) => t.athlete.sport[sport]}
            ariaLabel={t.athlete.sport.chooseSport}
            onChange={(sport) => set("sport", sport)}
          />
        </div>

        <div className={styles.imageRow}>
          <Avatar name={typedName || title} imageUrl={form.photoUrl} size={56} />
          <div className={styles.imageControls}>
            <Button size="sm" disabled={photo.busy} onClick={() => void chooseImage("photo")}>
              {imageButton(photo, form.photoUrl, t.settings.uploadPhoto)}
            </Button>
            {(photo.error ?? errors.photo) && (
              <span className={styles.error}>{photo.error ?? errors.photo}</span>
            )}
          </div>
        </div>

        <div className={styles.pair}>
          <TextField
            label={t.settings.firstName}
            value={form.firstName}
            error={errors.firstName}
            inputRef={firstNameRef}
            onChange={(v) => set("firstName", v)}
          />
          <TextField
            label={t.settings.lastName}
            value={form.lastName}
            error={errors.lastName}
            onChange={(v) => set("lastName", v)}
          />
        </div>

        <TextField
          label={t.settings.email}
          type="email"
          value={form.email}
          error={errors.email}
          onChange={(v) => set("email", v)}
        />

        {(rules.positionVisible || rules.shirtNumberVisible) && (
          <div className={styles.pair}>
            {rules.positionVisible && (
              <div className={styles.field}>
                <span className={styles.label}>{t.athlete.position}</span>
                <Combobox
                  value={form.position}
                  onChange={(v) => set("position", v)}
                  options={positionSuggestions(athletes).map((label) => ({ label }))}
                  onSelect={(o) => set("position", o.label)}
                  placeholder={t.athlete.sport.positionPlaceholder(form.sport)}
                  ariaLabel={t.athlete.positionSuggestionsAria}
                  inputClassName={styles.input}
                />
                {errors.position && <span className={styles.error}>{errors.position}</span>}
              </div>
            )}
            {rules.shirtNumberVisible && (
              <TextField
                label={t.athlete.shirtNumber}
                value={form.shirtNumber}
                placeholder={t.athlete.shirtNumberPlaceholder}
                inputMode="numeric"
                error={errors.shirtNumber}
                onChange={(v) => set("shirtNumber", v)}
              />
            )}
          </div>
        )}

        <div className={styles.section}>
          <span className={styles.sectionLabel}>{t.athlete.clubOptionalSection}</span>
          <SegmentedControl
            value={form.affiliationType}
            onChange={(type) => set("affiliationType", type)}
            ariaLabel={t.athlete.affiliationTypeAria}
            optionLabel={(type) =>
              type === "club"
                ? t.athlete.affiliationClubOption
                : type === "agency"
                  ? t.athlete.affiliationAgencyOption
                  : t.athlete.affiliationSponsorOption
            }
          />
        </div>

        <div className={styles.field}>
          <span className={styles.label}>{affiliationLabel[0]}</span>
          <Combobox
            value={form.clubName}
            onChange={(v) => set("clubName", v)}
            options={clubSuggestions(athletes, form.affiliationType).map((s) => ({
              ...s,
              label: s.clubName,
            }))}
            onSelect={chooseClub}
            placeholder={affiliationLabel[1]}
            ariaLabel={t.athlete.affiliationSuggestionsAria}
            inputClassName={styles.input}
          />
        </div>

        <div className={styles.imageRow}>
          <Avatar
            name={form.clubName.trim() || affiliationLabel[0]}
            imageUrl={form.clubLogoUrl}
            size={40}
          />
          <div className={styles.imageControls}>
            <Button size="sm" disabled={logo.busy} onClick={() => void chooseImage("logo")}>
              {imageButton(logo, form.clubLogoUrl, t.athlete.uploadClubLogo)}
            </Button>
            {logo.error && <span className={styles.error}>{logo.error}</span>}
          </div>
        </div>
      </div>
      <footer className={styles.footer}>
        <Button onClick={close}>{t.common.cancel}</Button>
        <Button variant="primary" onClick={save}>
          {t.athlete.save}
        </Button>
      </footer>
    </Modal>
  );
}

function TextField({
  label,
  value,
  onChange,
  error,
  type = "text",
  placeholder,
  inputMode,
  inputRef,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  error?: string;
  type?: string;
  placeholder?: string;
  inputMode?: "numeric";
  inputRef?: React.RefObject<HTMLInputElement | null>;
}) {
  const id = useId();
  return (
    <div className={styles.field}>
      <label htmlFor={id} className={styles.label}>
        {label}
      </label>
      <input
        id={id}
        ref={inputRef}
        className={styles.input}
        type={type}
        value={value}
        placeholder={placeholder}
        inputMode={inputMode}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${id}-error` : undefined}
        onChange={(e) => onChange(e.target.value)}
      />
      {error && (
        <span id={`${id}-error`} className={styles.error}>
          {error}
        </span>
      )}
    </div>
  );
}
