// What the phone keeps between visits, in the browser's IndexedDB: its device identity, the
// operator's name, and per session its log, the camera it operates and the last clock offset.

const databaseName = 'tallyhive';
const storeName = 'kept';

function request(r) {
  return new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

export async function openBrowserStore() {
  const open = indexedDB.open(databaseName, 1);
  open.onupgradeneeded = () => open.result.createObjectStore(storeName);
  const db = await request(open);
  const store = mode => db.transaction(storeName, mode).objectStore(storeName);
  return {
    get: key => request(store('readonly').get(key)),
    // Resolves once the value is committed, so a log is on the phone before it is sent.
    put: (key, value) =>
      new Promise((resolve, reject) => {
        const t = db.transaction(storeName, 'readwrite', { durability: 'strict' });
        t.objectStore(storeName).put(value, key);
        t.oncomplete = () => resolve();
        t.onerror = () => reject(t.error);
        t.onabort = () => reject(t.error);
      }),
  };
}

// The same shape kept in memory, for a browser that refuses storage (a private window).
export function memoryStore() {
  const values = new Map();
  return {
    volatile: true,
    get: async key => values.get(key),
    put: async (key, value) => void values.set(key, value),
  };
}
