// What the rows and the header ask of the Images page: its dialogs (mounted once by
// ImageDialogs), the rows' busy marks and the import flag.
import { createContext, useContext } from "react";
import type { ImageSummary } from "../../commands/image";

export interface ImagePageActions {
  openRemove(image: ImageSummary): void;
  openTag(image: ImageSummary): void;
  openRemoveTag(image: ImageSummary): void;
  openDetails(record: Record<string, unknown>): void;
  openPrune(): void;
  openPush(image: ImageSummary): void;
  openRegistries(): void;
  /** Scans the image, installing the scanner first when it is missing. */
  openScan(image: ImageSummary): void;
  /** Runs a row action with the row marked busy until it settles. */
  runBusy(id: string, work: () => Promise<unknown>): Promise<void>;
  busy: ReadonlySet<string>;
  importing: boolean;
  setImporting(on: boolean): void;
}

const none = () => {};

export const ImagePageContext = createContext<ImagePageActions>({
  openRemove: none,
  openTag: none,
  openRemoveTag: none,
  openDetails: none,
  openPrune: none,
  openPush: none,
  openRegistries: none,
  openScan: none,
  runBusy: (_id, work) => work().then(none, none),
  busy: new Set(),
  importing: false,
  setImporting: none,
});

export const useImagePage = () => useContext(ImagePageContext);
