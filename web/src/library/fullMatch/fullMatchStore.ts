import { create } from "zustand";
import { currentDictionary } from "../../i18n";
import {
  defaultSeason,
  loadCompetitions,
  loadCountries,
  loadMatches,
  loadTeams,
  type Competition,
  type Country,
  type Match,
  type Team,
} from "./catalogue";

type FullMatchState = {
  isOpen: boolean;
  countries: Country[];
  countrySearch: string;
  loadingCountries: boolean;
  countriesError: string | null;
  selectedCountryId: string | null;
  competitions: Competition[];
  loadingCompetitions: boolean;
  competitionsError: string | null;
  selectedCompetitionId: string | null;
  teams: Team[];
  loadingTeams: boolean;
  teamsError: string | null;
  showAllTeams: boolean;
  selectedTeamId: string | null;
  selectedSeason: string;
  matches: Match[];
  loadingMatches: boolean;
  matchesError: string | null;
  selectedMatchId: string | null;
  pendingHandoffMatch: Match | null;
  open: () => void;
  close: () => void;
  selectDefaultCountry: () => void;
  setCountrySearch: (text: string) => void;
  selectCountry: (id: string | null) => void;
  selectCompetition: (id: string | null) => void;
  selectTeam: (id: string | null) => void;
  selectSeason: (season: string) => void;
  toggleShowAllTeams: () => void;
  selectMatch: (id: string) => void;
  openMatch: () => void;
  dismissHandoff: () => void;
  retryCompetitions: () => void;
  retryTeams: () => void;
  retryMatches: () => void;
};

const loadError = () => currentDictionary().fullMatch.genericLoadError;

export const useFullMatchStore = create<FullMatchState>((set, get) => {
  // An answer is stored only while the choice that asked for it is still current.
  const fetchMatches = (teamId: string, season: string) => {
    set({ loadingMatches: true });
    loadMatches(teamId, season).then(
      (matches) => {
        if (get().selectedTeamId !== teamId || get().selectedSeason !== season) return;
        set({ matches, loadingMatches: false, selectedMatchId: matches[0]?.id ?? null });
      },
      () => {
        if (get().selectedTeamId !== teamId || get().selectedSeason !== season) return;
        set({ loadingMatches: false, matchesError: loadError() });
      },
    );
  };

  return {
    isOpen: false,
    countries: [],
    countrySearch: "",
    loadingCountries: false,
    countriesError: null,
    selectedCountryId: null,
    competitions: [],
    loadingCompetitions: false,
    competitionsError: null,
    selectedCompetitionId: null,
    teams: [],
    loadingTeams: false,
    teamsError: null,
    showAllTeams: false,
    selectedTeamId: null,
    selectedSeason: defaultSeason,
    matches: [],
    loadingMatches: false,
    matchesError: null,
    selectedMatchId: null,
    pendingHandoffMatch: null,

    open: () => {
      set({ isOpen: true });
      const { countries, loadingCountries } = get();
      if (countries.length > 0 || loadingCountries) {
        get().selectDefaultCountry();
        return;
      }
      set({ loadingCountries: true, countriesError: null });
      loadCountries().then(
        (loaded) => {
          set({ countries: loaded, loadingCountries: false });
          get().selectDefaultCountry();
        },
        () => set({ loadingCountries: false, countriesError: loadError() }),
      );
    },
    selectDefaultCountry: () => {
      const { selectedCountryId, countries } = get();
      if (selectedCountryId === null && countries.length > 0) get().selectCountry(countries[0].id);
    },
    close: () => set({ isOpen: false }),
    setCountrySearch: (text) => set({ countrySearch: text }),

    selectCountry: (id) => {
      set({
        selectedCountryId: id,
        competitions: [],
        selectedCompetitionId: null,
        teams: [],
        selectedTeamId: null,
        showAllTeams: false,
        matches: [],
        selectedMatchId: null,
        competitionsError: null,
        teamsError: null,
        matchesError: null,
        loadingCompetitions: id !== null,
        loadingTeams: false,
        loadingMatches: false,
      });
      if (id === null) return;
      loadCompetitions(id).then(
        (loaded) => {
          if (get().selectedCountryId !== id) return;
          set({ competitions: loaded, loadingCompetitions: false });
          if (loaded.length > 0) get().selectCompetition(loaded[0].id);
        },
        () => {
          if (get().selectedCountryId !== id) return;
          set({ loadingCompetitions: false, competitionsError: loadError() });
        },
      );
    },

    selectCompetition: (id) => {
      set({
        selectedCompetitionId: id,
        teams: [],
        selectedTeamId: null,
        showAllTeams: false,
        matches: [],
        selectedMatchId: null,
        teamsError: null,
        matchesError: null,
        loadingTeams: id !== null,
        loadingMatches: false,
      });
      if (id === null) return;
      loadTeams(id).then(
        (loaded) => {
          if (get().selectedCompetitionId !== id) return;
          set({ teams: loaded, loadingTeams: false });
          if (loaded.length > 0) get().selectTeam(loaded[0].id);
        },
        () => {
          if (get().selectedCompetitionId !== id) return;
          set({ loadingTeams: false, teamsError: loadError() });
        },
      );
    },

    selectTeam: (id) => {
      set({
        selectedTeamId: id,
        matches: [],
        selectedMatchId: null,
        matchesError: null,
        loadingMatches: false,
      });
      if (id !== null) fetchMatches(id, get().selectedSeason);
    },

    selectSeason: (season) => {
      set({ selectedSeason: season, matches: [], selectedMatchId: null, matchesError: null });
      const team = get().selectedTeamId;
      if (team !== null) fetchMatches(team, season);
    },

    toggleShowAllTeams: () => set({ showAllTeams: !get().showAllTeams }),
    selectMatch: (id) => set({ selectedMatchId: id }),

    openMatch: () => {
      const match = get().matches.find((m) => m.id === get().selectedMatchId);
      if (!match) return;
      set({ isOpen: false, pendingHandoffMatch: match });
    },
    dismissHandoff: () => set({ pendingHandoffMatch: null }),

    retryCompetitions: () => {
      const id = get().selectedCountryId;
      if (id !== null) get().selectCountry(id);
    },
    retryTeams: () => {
      const id = get().selectedCompetitionId;
      if (id !== null) get().selectCompetition(id);
    },
    retryMatches: () => {
      const id = get().selectedTeamId;
      if (id !== null) get().selectTeam(id);
    },
  };
});
