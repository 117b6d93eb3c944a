// The page's side of the web host: Web Audio by sound id, new tabs, the settings'
// IndexedDB sync and the event log's channel to whoever watches the page. Linked with
// --js-library; every function runs on the main browser thread.
mergeInto(LibraryManager.library, {
  $StoryAudio: {
    context: null,
    buffers: {},  // path -> Promise of an AudioBuffer; Module.storyAudioStarted counts the sources started  // path -> Promise of an AudioBuffer
    voices: {},   // id -> {source, gain, path, loop, volume, startedAt, offset, paused}
    started: 0,   // sources the page has started, for tests
    decode: function(path) {
      if (!StoryAudio.buffers[path]) {
        try {
          var bytes = FS.readFile(path);
          StoryAudio.buffers[path] = StoryAudio.context.decodeAudioData(bytes.buffer.slice(0));
        } catch (error) {
          StoryAudio.buffers[path] = Promise.reject(error);
        }
      }
      return StoryAudio.buffers[path];
    },
    begin: function(id, voice) {
      StoryAudio.decode(voice.path).then(function(buffer) {
        if (StoryAudio.voices[id] !== voice || voice.paused || voice.source) return;
        var source = StoryAudio.context.createBufferSource();
        source.buffer = buffer;
        source.loop = voice.loop;
        source.connect(voice.gain);
        var offset = voice.loop ? voice.offset % buffer.duration : voice.offset;
        if (!voice.loop && offset >= buffer.duration) return;
        source.start(0, offset);
        voice.source = source;
        voice.startedAt = StoryAudio.context.currentTime - offset;
        Module.storyAudioStarted = ++StoryAudio.started;
      }, function(error) {
        console.warn('web: cannot decode ' + voice.path + ': ' + error);
      });
    },
    halt: function(voice) {
      if (voice.source) {
        voice.offset = StoryAudio.context.currentTime - voice.startedAt;
        try { voice.source.stop(); } catch (e) {}
        voice.source.disconnect();
        voice.source = null;
      }
    },
  },

  story_audio_unlock__deps: ['$StoryAudio'],
  story_audio_unlock: function() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || StoryAudio.context) return;
    StoryAudio.context = new Context();
    StoryAudio.context.resume();
  },

  story_audio_play__deps: ['$StoryAudio'],
  story_audio_play: function(id, path, loop, volume, offset) {
    if (!StoryAudio.context) return;
    var gain = StoryAudio.context.createGain();
    gain.gain.value = volume;
    gain.connect(StoryAudio.context.destination);
    var voice = {source: null, gain: gain, path: UTF8ToString(path), loop: !!loop, offset: offset, paused: false};
    StoryAudio.voices[id] = voice;
    StoryAudio.begin(id, voice);
  },

  story_audio_stop__deps: ['$StoryAudio'],
  story_audio_stop: function(id) {
    var voice = StoryAudio.voices[id];
    if (!voice) return;
    StoryAudio.halt(voice);
    voice.gain.disconnect();
    delete StoryAudio.voices[id];
  },

  story_audio_pause__deps: ['$StoryAudio'],
  story_audio_pause: function(id) {
    var voice = StoryAudio.voices[id];
    if (!voice || voice.paused) return;
    StoryAudio.halt(voice);
    voice.paused = true;
  },

  story_audio_resume__deps: ['$StoryAudio'],
  story_audio_resume: function(id) {
    var voice = StoryAudio.voices[id];
    if (!voice || !voice.paused) return;
    voice.paused = false;
    StoryAudio.begin(id, voice);
  },

  story_audio_volume__deps: ['$StoryAudio'],
  story_audio_volume: function(id, volume) {
    var voice = StoryAudio.voices[id];
    if (voice) voice.gain.gain.value = volume;
  },

  story_open_tab: function(url) {
    window.open(UTF8ToString(url), '_blank', 'noopener');
  },

  // The settings folder over IndexedDB, loaded before the game starts.
  story_mount_settings: function() {
    FS.mkdir('/storage');
    FS.mount(IDBFS, {}, '/storage');
    FS.syncfs(true, function(error) {
      if (error) console.warn('web: the saved settings could not be read: ' + error);
      Module._story_web_start();
    });
  },

  // Writes the in-memory file system's settings folder to IndexedDB; a sync already
  // under way is followed by one more, so the last flush always reaches the disk.
  story_sync_settings: function() {
    var sync = Module.storySync || (Module.storySync = {running: false, again: false, done: 0});
    if (sync.running) { sync.again = true; return; }
    sync.running = true;
    FS.syncfs(false, function finished(error) {
      if (error) console.warn('web: the settings did not reach IndexedDB: ' + error);
      if (sync.again) { sync.again = false; FS.syncfs(false, finished); return; }
      sync.running = false;
      Module.storySynced = ++sync.done;
    });
  },

  story_page_parameter__sig: 'iiii',
  story_page_parameter: function(name, out, size) {
    var value = new URLSearchParams(window.location.search).get(UTF8ToString(name));
    if (value === null) return -1;
    stringToUTF8(value, out, size);
    return lengthBytesUTF8(value);
  },

  story_page_origin: function(out, size) {
    stringToUTF8(window.location.origin, out, size);
  },
});
