import { isValidEmail } from "../../account/email";
import type { Dictionary } from "../../i18n";
import type { AthleteFields, AthleteItem } from "../../libraryData/athleteStore";
import {
  isValidShirtNumber,
  sportFieldRules,
  type AffiliationType,
  type Sport,
} from "../../libraryData/athleteModel";

export type AthleteForm = {
  firstName: string;
  lastName: string;
  position: string;
  shirtNumber: string;
  email: string;
  sport: Sport;
  affiliationType: AffiliationType;
  clubName: string;
  photoPath?: string;
  photoUrl?: string;
  clubLogoPath?: string;
  clubLogoUrl?: string;
  favorite: boolean;
};

export type FormField = "firstName" | "lastName" | "position" | "shirtNumber" | "photo" | "email";

export function emptyAthleteForm(): AthleteForm {
  return {
    firstName: "",
    lastName: "",
    position: "",
    shirtNumber: "",
    email: "",
    sport: "football",
    affiliationType: "club",
    clubName: "",
    favorite: false,
  };
}

export function athleteFormOf(athlete: AthleteItem): AthleteForm {
  return {
    firstName: athlete.firstName,
    lastName: athlete.lastName,
    position: athlete.position,
    shirtNumber: athlete.shirtNumber,
    email: athlete.email ?? "",
    sport: athlete.sport ?? "football",
    affiliationType: athlete.affiliationType ?? "club",
    clubName: athlete.clubName ?? "",
    photoPath: athlete.photoPath,
    photoUrl: athlete.photoUrl,
    clubLogoPath: athlete.clubLogoPath,
    clubLogoUrl: athlete.clubLogoUrl,
    favorite: athlete.favorite ?? false,
  };
}

/** The errors of a form under the rules of its chosen sport; empty when it may be saved. */
export function validateAthleteForm(
  form: AthleteForm,
  t: Dictionary,
): Partial<Record<FormField, string>> {
  const rules = sportFieldRules(form.sport);
  const errors: Partial<Record<FormField, string>> = {};
  if (form.firstName.trim() === "") errors.firstName = t.athlete.firstNameRequired;
  if (form.lastName.trim() === "") errors.lastName = t.athlete.lastNameRequired;
  if (rules.positionRequired && form.position.trim() === "") {
    errors.position = t.athlete.positionRequired;
  }
  const shirt = form.shirtNumber.trim();
  if (rules.shirtNumberRequired && shirt === "") errors.shirtNumber = t.athlete.shirtNumberRequired;
  else if (shirt !== "" && !isValidShirtNumber(shirt))
    errors.shirtNumber = t.athlete.shirtNumberInvalid;
  if (!form.photoPath) errors.photo = t.athlete.profileImageRequired;
  const email = form.email.trim();
  if (email !== "" && !isValidEmail(email)) errors.email = t.auth.enterValidEmail;
  return errors;
}

export function athleteFieldsOf(form: AthleteForm): AthleteFields {
  const clubName = form.clubName.trim();
  const email = form.email.trim();
  const fields: AthleteFields = {
    sport: form.sport,
    affiliationType: form.affiliationType,
    firstName: form.firstName.trim(),
    lastName: form.lastName.trim(),
    position: form.position.trim(),
    shirtNumber: form.shirtNumber.trim(),
    photoPath: form.photoPath,
    photoUrl: form.photoUrl,
    clubName: clubName === "" ? undefined : clubName,
    clubLogoPath: form.clubLogoPath,
    clubLogoUrl: form.clubLogoUrl,
    favorite: form.favorite,
    email: email === "" ? undefined : email,
  };
  return fields;
}
