-- One Ardour process of the end-to-end run, a script for Ardour's Lua tool (the
-- program behind ardour7-lua):
--
--   session.lua create SESSION OUT FORMAT PLUGIN CHECKER V0 .. V5 [PRESET]
--     a new session with a stereo track "Signal" holding the test signal and Pivor
--     inserted on it; its controls read at insertion (controls-defaults.txt), set to
--     the host values V0..V5 (controls-set.txt), then saved and exported (create.wav);
--     with PRESET, that factory preset is then loaded as Ardour's preset menu loads
--     it, and the controls and latency read (controls-preset.txt)
--   session.lua choose SESSION OUT FORMAT PLUGIN CHECKER V0 .. V5 LATENCY FACTOR RENDERING
--     as create, but instead of exporting, the session running, the LV2's oversampling
--     is chosen on Ardour's generic controls (its property controls for the plug-in's
--     LV2 parameters): FACTOR for playback, RENDERING when rendering, until Ardour
--     reports LATENCY for it (chosen.txt: after how long); the controls and latency
--     (controls-chosen.txt), then saved again. With FACTOR "-" nothing is chosen: the
--     session is only saved
--   session.lua reopen SESSION OUT FORMAT PLUGIN CHECKER BYPASS
--     the saved session loaded again: its controls (controls-reopened.txt), saved and
--     exported (reopen.wav); with BYPASS 1 also exported with the plug-in bypassed by
--     Ardour (daw-deactivated.wav, daw-disabled.wav) and with Pivor's own Bypass
--     switched on (own-bypass.wav, controls-own-bypass.txt)
--
-- FORMAT is VST3 or LV2, PLUGIN the name or URI Ardour knows the plug-in by. Beside
-- each controls-LABEL.txt, latency-LABEL.txt holds the latency Ardour reports for the
-- plug-in. OUT also receives sources.txt: the two recorded files and the region's
-- offset into them.
-- Last, after the session is closed, OUT/done is written: Ardour's own messages share
-- standard output and may land on the same line as anything printed.

local mode, session_dir, out, format, plugin_id, checker = arg[1], arg[2], arg[3], arg[4], arg[5], arg[6]
assert(mode == "create" or mode == "choose" or mode == "reopen", "usage: session.lua create|choose|reopen ...")

local SAMPLE_RATE = 48000
local BLOCK_SIZE = 1024
local RECORD_FRAMES = 110000 -- more than the checker's test signal (100096 frames)
local EXPORT_PRESET = "0e6f7a3b-2d4c-4b8e-8f1a-7c9d5e2b4a60" -- pivor-float.preset
local NO_GROUP = PBD.GroupControlDisposition.NoGroup
local UI = ARDOUR.TransportRequestSource.TRS_UI

local function fail(message)
	error(message, 2)
end

local function write_file(name, text)
	local f = assert(io.open(out .. "/" .. name, "w"))
	f:write(text)
	f:close()
end

-- The dummy backend at a known rate and block size; it runs much faster than real
-- time, which only shortens the recording.
local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend:set_driver("50x Speed") == 0, "dummy backend speed")
assert(backend:set_buffer_size(BLOCK_SIZE) == 0, "block size")
backend = nil

if mode ~= "reopen" then
	assert(create_session(session_dir, "pivor", SAMPLE_RATE), "create_session")
else
	assert(load_session(session_dir, "pivor"), "load_session")
end
assert(Session:nominal_sample_rate() == SAMPLE_RATE, "sample rate")
assert(Session:get_block_size() == BLOCK_SIZE, "block size " .. Session:get_block_size())

local track, region, insert

local function wait_until(condition, what)
	for _ = 1, 3000 do
		if condition() then
			return
		end
		sleep(0.01)
	end
	fail("timed out waiting for " .. what)
end

-- Ardour's Lua cannot import audio without its GUI: record whatever the dummy
-- backend delivers, then overwrite the captured files with the test signal.
local function record_test_signal()
	track = Session:new_audio_track(2, 2, nil, 1, "Signal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
	track:rec_enable_control():set_value(1, NO_GROUP)
	Session:maybe_enable_record(false)
	Session:request_roll(UI)
	wait_until(function() return Session:transport_sample() >= RECORD_FRAMES end, "the recording")
	Session:request_stop(false, false, UI)
	wait_until(function() return not Session:transport_rolling() end, "the transport to stop")
	Session:disable_record(false, false)
	track:rec_enable_control():set_value(0, NO_GROUP)
	-- The butler turns the capture into a region after the transport has stopped.
	wait_until(function() return not track:playlist():region_list():empty() end, "the recorded region")
end

local function find_region()
	local count = 0
	for r in track:playlist():region_list():iter() do
		region = r
		count = count + 1
	end
	assert(count == 1, "expected one region on the track, found " .. count)
	local left = region:source(0):to_filesource():path()
	local right = region:source(1):to_filesource():path()
	write_file("sources.txt", left .. "\n" .. right .. "\n" .. region:start():samples() .. "\n")
	return left, right
end

-- Pivor's controls as Ardour lists them, one input control per line:
-- index, value, lower, upper, default, toggled, enumeration, name; and beside them the latency
-- Ardour reports for the plug-in.
local function dump_controls(label)
	local plugin = insert:plugin(0)
	local lines = {}
	local n = 0
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
			local pd = ARDOUR.ParameterDescriptor()
			assert(plugin:get_parameter_descriptor(i, pd) == 0, "descriptor " .. i)
			local control = insert:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
			assert(not control:isnil(), "no control for parameter " .. i)
			lines[#lines + 1] = string.format("%d %.17g %.17g %.17g %.17g %d %d %s", n, control:get_value(), pd.lower, pd.upper, pd.normal, pd.toggled and 1 or 0, pd.enumeration and 1 or 0, plugin:parameter_label(i))
			n = n + 1
		end
	end
	write_file("controls-" .. label .. ".txt", table.concat(lines, "\n") .. "\n")
	write_file("latency-" .. label .. ".txt", insert:signal_latency() .. "\n")
end

local function set_control(index, value)
	assert(ARDOUR.LuaAPI.set_processor_param(insert, index, value), "setting control " .. index .. " to " .. value)
end

local function save()
	assert(Session:save_state("", false, false, false, false, false) == 0, "save_state")
end

-- The track's region through the master bus, as 32-bit float WAV without
-- normalisation or dither. The export object holds parts of the session, so it is
-- released and collected while the session is still open.
local function export(name)
	local e = Session:simple_export()
	assert(e:set_preset(EXPORT_PRESET), "export preset")
	e:set_name(name)
	e:set_folder(out)
	local start = region:position():samples()
	e:set_range(start, start + region:length():samples())
	assert(e:run_export(), "export " .. name)
	print("EXPORTED " .. name)
	e = nil
	collectgarbage()
end

if mode ~= "reopen" then
	record_test_signal()
	local left, right = find_region()
	assert(os.execute(string.format("'%s' signal '%s' '%s'", checker, left, right)), "writing the test signal")

	local processor = ARDOUR.LuaAPI.new_plugin(Session, plugin_id, ARDOUR.PluginType[format], "")
	assert(not processor:isnil(), "Ardour does not know the " .. format .. " plug-in " .. plugin_id)
	assert(track:add_processor_by_index(processor, 0, nil, true) == 0, "inserting the plug-in")
	insert = processor:to_insert()
	processor = nil
	dump_controls("defaults")
	for i = 0, 5 do
		set_control(i, tonumber(arg[7 + i]))
	end
	dump_controls("set")
	save()
	if mode == "create" then
		export("create")
		if arg[13] then
			local plugin = insert:plugin(0)
			local preset = plugin:preset_by_label(arg[13])
			assert(preset, "Ardour lists no preset named " .. arg[13])
			assert(plugin:load_preset(preset), "loading the preset " .. arg[13])
			plugin = nil
			-- The latency follows the preset's oversampling at the next cycles.
			for _ = 1, 100 do
				sleep(0.01)
			end
			dump_controls("preset")
		end
	else
		-- A preset chosen while the session runs, as Ardour's preset menu does. Ardour
		-- 7.3's Lua tells nothing of the session's modified flag; the latency Ardour
		-- reports shows that it heard of the choice.
		local latency = tonumber(arg[13])
		local waited = 0
		if arg[14] ~= "-" then
			-- Ardour names the control of an LV2 parameter "property-" and its URI.
			local settings = {[plugin_id .. "#oversampling"] = tonumber(arg[14]),
			                  [plugin_id .. "#renderingOversampling"] = tonumber(arg[15])}
			local set = 0
			local automatable = insert:to_automatable()
			for parameter in automatable:all_automatable_params():iter() do
				local control = automatable:automation_control(parameter, false)
				local value = settings[string.gsub(control:name(), "^property%-", "")]
				if value and control:name():sub(1, 9) == "property-" then
					control:set_value(value, NO_GROUP)
					set = set + 1
				end
				control = nil
			end
			automatable = nil
			assert(set == 2, "Ardour shows " .. set .. " of the two oversampling settings as controls")
		else
			waited = 1000
		end
		while insert:signal_latency() ~= latency and waited < 1000 do
			sleep(0.01)
			waited = waited + 1
		end
		write_file("chosen.txt", string.format("%.2f\n", waited / 100))
		dump_controls("chosen")
		save()
	end
else
	track = Session:route_by_name("Signal"):to_track()
	assert(not track:isnil(), "no track Signal")
	find_region()
	local processor = track:nth_plugin(0)
	assert(not processor:isnil(), "no plug-in on the track")
	insert = processor:to_insert()
	assert(insert:plugin(0):name() == "Pivor", "the track's plug-in is " .. insert:plugin(0):name())
	dump_controls("reopened")
	save()
	export("reopen")

	if arg[7] == "1" then
		-- Ardour's own bypass: the processor taken out of the signal path...
		processor:deactivate()
		assert(not processor:active(), "deactivate")
		export("daw-deactivated")
		processor:activate()
		-- ...and disabled as the mixer strip's button does, through the plug-in's
		-- designated bypass control (the VST3 wrapper's switch, the LV2's enabled port).
		insert:enable(false)
		assert(not insert:enabled(), "disable")
		dump_controls("daw-disabled")
		export("daw-disabled")
		insert:enable(true)
		-- Pivor's own Bypass parameter from the host.
		set_control(5, 1)
		dump_controls("own-bypass")
		export("own-bypass")
	end
	processor = nil
end

-- Ardour's Lua tool frees tracks at close that Lua may still reference.
insert = nil
region = nil
track = nil
collectgarbage()
close_session()
write_file("done", "")
