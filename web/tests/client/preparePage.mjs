// Builds the page once for a run of many page test files: picks a port free on both node
// addresses, builds the page for it into the given folder and prints the port. The files then
// find both in QELM_CLIENT_PAGE and QELM_CLIENT_PORT (see harness.mjs).
import { buildPage, freePort } from './harness.mjs';

const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: node tests/client/preparePage.mjs <folder>');
  process.exit(2);
}
const port = await freePort();
buildPage(port, outDir);
console.log(port);
