// The pages fetched on first use (details, YAML, custom resources, Helm) share this chunk
// until their own pages arrive.
import { PendingPage } from "./pending-page";

export default PendingPage;
