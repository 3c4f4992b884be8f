import { useRef, useState, type ReactNode } from "react";
import { AlertCircle, Check, ChevronDown, ChevronLeft, ChevronRight } from "lucide-react";
import { useDictionary } from "../../i18n";
import { Button } from "../../ui/Button";
import { Skeleton } from "../../ui/bits";
import { Modal } from "../../ui/Modal";
import { Popover } from "../../ui/Popover";
import { joinClassNames } from "../../ui/joinClassNames";
import { useDismiss } from "../common/useDismiss";
import { dateWithYear, matchMinutes, seasons } from "./catalogue";
import { ClubCrest } from "./ClubCrest";
import { CountryFlag } from "./CountryFlag";
import { useFullMatchStore } from "./fullMatchStore";
import styles from "./FullMatchBrowser.module.css";

const VISIBLE_TEAMS = 8;

export function FullMatchBrowser() {
  const t = useDictionary();
  const isOpen = useFullMatchStore((s) => s.isOpen);
  const close = useFullMatchStore((s) => s.close);

  if (!isOpen) return null;
  return (
    <Modal
      title={t.fullMatch.title}
      subtitle={t.fullMatch.subtitle}
      closeLabel={t.fullMatch.closeAria}
      onClose={close}
      backdropClassName={styles.backdrop}
      panelClassName={styles.panel}
      headerClassName={styles.header}
      titleClassName={styles.title}
    >
      <div className={styles.columns}>
        <CountryColumn />
        <CompetitionColumn />
        <ClubColumn />
        <MatchColumn />
      </div>
    </Modal>
  );
}

type ColumnProps = {
  prompt: string;
  context?: { icon: ReactNode; label: string; onBack: () => void };
  extra?: ReactNode;
  footer?: ReactNode;
  loading: boolean;
  skeletonRows: number;
  error: string | null;
  onRetry: () => void;
  emptyTitle: string | null;
  children: ReactNode;
  last?: boolean;
};

export function ColumnPanel({
  prompt,
  context,
  extra,
  footer,
  loading,
  skeletonRows,
  error,
  onRetry,
  emptyTitle,
  children,
  last = false,
}: ColumnProps) {
  const t = useDictionary();
  let body: ReactNode = children;
  if (loading) {
    body = Array.from({ length: skeletonRows }, (_, i) => (
      <div key={i} className={styles.skeletonRow}>
        <Skeleton width={26} height={26} radius="var(--radius-full)" />
        <Skeleton width={`${60 + ((13 * i) % 30)}%`} height={12} />
      </div>
    ));
  } else if (error !== null) {
    body = (
      <div className={styles.state}>
        <AlertCircle size={18} aria-hidden />
        <span>{error}</span>
        <Button size="sm" onClick={onRetry}>
          {t.common.tryAgain}
        </Button>
      </div>
    );
  } else if (emptyTitle !== null) {
    body = <div className={styles.state}>{emptyTitle}</div>;
  }
  return (
    <section className={joinClassNames(styles.column, last && styles.lastColumn)}>
      <div className={styles.columnHeader}>
        {context ? (
          <>
            <button type="button" className={styles.backButton} onClick={context.onBack}>
              <ChevronLeft size={14} aria-hidden />
              {t.common.back}
            </button>
            {context.icon}
            <span className={styles.contextLabel}>{context.label}</span>
          </>
        ) : (
          <>
            <span className={styles.prompt}>{prompt}</span>
            <ChevronRight size={14} aria-hidden />
          </>
        )}
      </div>
      {extra && <div className={styles.extra}>{extra}</div>}
      <div className={styles.columnBody}>{body}</div>
      {footer && <div className={styles.footer}>{footer}</div>}
    </section>
  );
}

function Row({
  selected,
  onClick,
  icon,
  children,
  chevron = true,
}: {
  selected: boolean;
  onClick: () => void;
  icon?: ReactNode;
  children: ReactNode;
  chevron?: boolean;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      className={joinClassNames(styles.row, selected && styles.rowSelected)}
      onClick={onClick}
    >
      {icon}
      <span className={styles.rowText}>{children}</span>
      {chevron && <ChevronRight size={14} className={styles.rowChevron} aria-hidden />}
    </button>
  );
}

function CountryColumn() {
  const t = useDictionary();
  const s = useFullMatchStore();
  const query = s.countrySearch.trim().toLowerCase();
  const shown = s.countries.filter((c) => c.name.toLowerCase().includes(query));
  return (
    <ColumnPanel
      prompt={t.fullMatch.selectCountry}
      extra={
        <input
          className={styles.search}
          type="search"
          value={s.countrySearch}
          placeholder={t.fullMatch.searchCountry}
          aria-label={t.fullMatch.searchCountry}
          onChange={(e) => s.setCountrySearch(e.target.value)}
        />
      }
      loading={s.loadingCountries}
      skeletonRows={6}
      error={s.countriesError}
      onRetry={s.open}
      emptyTitle={shown.length === 0 && s.countries.length > 0 ? t.fullMatch.noSearchResults : null}
    >
      {shown.map((c) => (
        <Row
          key={c.id}
          selected={c.id === s.selectedCountryId}
          icon={<CountryFlag countryId={c.id} />}
          onClick={() => s.selectCountry(c.id)}
        >
          {c.name}
        </Row>
      ))}
    </ColumnPanel>
  );
}

function CompetitionColumn() {
  const t = useDictionary();
  const s = useFullMatchStore();
  const country = s.countries.find((c) => c.id === s.selectedCountryId);
  return (
    <ColumnPanel
      prompt={t.fullMatch.selectCompetition}
      context={
        country && {
          icon: <CountryFlag countryId={country.id} />,
          label: country.name,
          onBack: () => s.selectCountry(null),
        }
      }
      loading={s.loadingCompetitions}
      skeletonRows={6}
      error={s.competitionsError}
      onRetry={s.retryCompetitions}
      emptyTitle={
        !country
          ? t.fullMatch.selectACountryFirst
          : s.competitions.length === 0
            ? t.fullMatch.noCompetitionsAvailable
            : null
      }
    >
      {s.competitions.map((c) => (
        <Row
          key={c.id}
          selected={c.id === s.selectedCompetitionId}
          icon={<ClubCrest assetId={c.id} label={c.badgeLabel} />}
          onClick={() => s.selectCompetition(c.id)}
        >
          {c.name}
        </Row>
      ))}
    </ColumnPanel>
  );
}

function ClubColumn() {
  const t = useDictionary();
  const s = useFullMatchStore();
  const competition = s.competitions.find((c) => c.id === s.selectedCompetitionId);
  const shown = s.showAllTeams ? s.teams : s.teams.slice(0, VISIBLE_TEAMS);
  return (
    <ColumnPanel
      prompt={t.fullMatch.selectClub}
      context={
        competition && {
          icon: <ClubCrest assetId={competition.id} label={competition.badgeLabel} />,
          label: competition.name,
          onBack: () => s.selectCompetition(null),
        }
      }
      loading={s.loadingTeams}
      skeletonRows={6}
      error={s.teamsError}
      onRetry={s.retryTeams}
      emptyTitle={
        !competition
          ? t.fullMatch.selectACompetitionFirst
          : s.teams.length === 0
            ? t.fullMatch.noTeamsAvailable
            : null
      }
    >
      {shown.map((team) => (
        <Row
          key={team.id}
          selected={team.id === s.selectedTeamId}
          icon={<ClubCrest assetId={team.id} label={team.badgeLabel} />}
          onClick={() => s.selectTeam(team.id)}
        >
          {team.name}
        </Row>
      ))}
      {!s.showAllTeams && s.teams.length > VISIBLE_TEAMS && (
        <button type="button" className={styles.showAll} onClick={s.toggleShowAllTeams}>
          {t.fullMatch.showAllClubs(s.teams.length)}
        </button>
      )}
    </ColumnPanel>
  );
}

function SeasonSelector() {
  const t = useDictionary();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const season = useFullMatchStore((s) => s.selectedSeason);
  const selectSeason = useFullMatchStore((s) => s.selectSeason);
  useDismiss(open, [buttonRef, listRef], () => setOpen(false));
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className={styles.seasonButton}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {t.fullMatch.season(season)}
        <ChevronDown size={14} aria-hidden />
      </button>
      <Popover anchorRef={buttonRef} open={open}>
        <div ref={listRef} role="listbox" className={styles.seasonList}>
          {seasons.map((option) => (
            <button
              key={option}
              type="button"
              role="option"
              aria-selected={option === season}
              className={joinClassNames(
                styles.seasonOption,
                option === season && styles.seasonCurrent,
              )}
              onClick={() => {
                selectSeason(option);
                setOpen(false);
              }}
            >
              {option}
              {option === season && <Check size={13} aria-hidden />}
            </button>
          ))}
        </div>
      </Popover>
    </>
  );
}

function MatchColumn() {
  const t = useDictionary();
  const s = useFullMatchStore();
  const team = s.teams.find((x) => x.id === s.selectedTeamId);
  const competition = s.competitions.find((c) => c.id === s.selectedCompetitionId);
  return (
    <ColumnPanel
      last
      prompt={t.fullMatch.selectMatch}
      context={
        team && {
          icon: <ClubCrest assetId={team.id} label={team.badgeLabel} />,
          label: team.name,
          onBack: () => s.selectTeam(null),
        }
      }
      extra={team && <SeasonSelector />}
      footer={
        <Button
          variant="primary"
          className={styles.openButton}
          disabled={s.selectedMatchId === null}
          onClick={s.openMatch}
        >
          {t.fullMatch.openMatch}
        </Button>
      }
      loading={s.loadingMatches}
      skeletonRows={7}
      error={s.matchesError}
      onRetry={s.retryMatches}
      emptyTitle={
        !team
          ? t.fullMatch.selectAClubFirst
          : s.matches.length === 0
            ? t.fullMatch.noMatchesAvailableForSeason
            : null
      }
    >
      {team &&
        s.matches.map((m) => {
          const [home, away] = m.venue === "H" ? [team.name, m.opponent] : [m.opponent, team.name];
          const date = dateWithYear(m.dateLabel, m.season);
          return (
            <Row
              key={m.id}
              chevron={false}
              selected={m.id === s.selectedMatchId}
              onClick={() => s.selectMatch(m.id)}
            >
              <span className={styles.matchTitle}>{t.fullMatch.vsLabel(home, away)}</span>
              <span className={styles.matchDetail}>
                {competition ? `${competition.name} · ${date}` : date}
              </span>
              <span className={styles.matchDetail}>
                {t.fullMatch.fullMatchDurationLabel(matchMinutes(m.id))}
              </span>
            </Row>
          );
        })}
    </ColumnPanel>
  );
}
