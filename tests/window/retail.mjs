// A stand-in retail game folder configured for the launcher, so that the engine is ready and the
// first-run screen does not take the place of the pages under test.
import fs from 'node:fs';
import path from 'node:path';

/** Makes `<home>/ra2` with the marker file and stores it in the launcher settings of
 * `<home>/config`; gives the folder's path. */
export function configureRetailFolder(home) {
  const retail = path.join(home, 'ra2');
  fs.mkdirSync(retail, { recursive: true });
  fs.writeFileSync(path.join(retail, 'ra2md.mix'), 'stand-in archive');
  const config = path.join(home, 'config', 'com.qelm80z.launcher');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'launcher.json'), JSON.stringify({ retail }));
  return retail;
}
