import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { loadedMachineTimeout } from "./testWaits";

// findBy* and waitFor wait for the state they check; the default second is too short on a
// machine whose cores are busy elsewhere.
configure({ asyncUtilTimeout: loadedMachineTimeout });
